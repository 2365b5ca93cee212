// A JSON document written as it goes, laid out exactly as nlohmann's dump
// with an indent of 2 lays out the whole document: an array can take its
// elements one by one, so the document need never be held whole.
#ifndef QXGIF_TOOL_JSON_WRITER_H
#define QXGIF_TOOL_JSON_WRITER_H

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qxtool {

using Json = nlohmann::ordered_json; // keys in the order written

class JsonWriter {
public:
    explicit JsonWriter(std::FILE *out) : out_(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the open object.
    void key(const std::string &name);
    // A whole value: the next element of the open array, the value of the
    // key just given, or the document.
    void value(const Json &v);
    // After the document: its last line's newline, and the output flushed.
    void end();

private:
    void element(); // what comes before an element or a member
    void open(char bracket);
    void close(char bracket);
    std::string indent() const;

    std::FILE *out_;
    std::vector<bool> empty_; // per open container: nothing in it yet
    bool afterKey_ = false;
};

// A value as nlohmann's dump writes it at that depth: file names and
// comments need not be UTF-8, so their odd bytes are replaced, not fatal.
std::string dumpJson(const Json &v, size_t depth);

} // namespace qxtool

#endif
