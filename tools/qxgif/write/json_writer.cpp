// Writing JSON piece by piece with nlohmann's own layout.
#include "json_writer.h"

namespace qxtool {
namespace {

// dumpJson and indent() both multiply depth by this step, so whole values line up with the
// brackets written piece by piece.
constexpr int JSON_INDENT = 2;

} // namespace

std::string dumpJson(const Json &v, size_t depth) {
    std::string text = v.dump(JSON_INDENT, ' ', false, Json::error_handler_t::replace);
    if (depth == 0) return text;
    // A dump holds newlines only between its lines: strings escape theirs.
    const std::string margin("\n" + std::string(depth * JSON_INDENT, ' '));
    std::string out;
    out.reserve(text.size() * 2);
    size_t from = 0;
    // Each newline is swapped for margin, so at depth 2 every line after the first gains four
    // spaces; the first gets none, as the caller has already placed it.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        out.append(text, from, at - from).append(margin);
        from = at + 1;
    }
    return out.append(text, from, std::string::npos);
}

std::string JsonWriter::indent() const { return std::string(empty_.size() * JSON_INDENT, ' '); }

void JsonWriter::element() {
    // A value after its key stays on the key's line, and key() has already cleared the container's
    // empty mark and written any comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (empty_.empty()) return;
    std::fputs(empty_.back() ? "\n" : ",\n", out_);
    empty_.back() = false;
    std::fputs(indent().c_str(), out_);
}

void JsonWriter::open(char bracket) {
    element();
    std::fputc(bracket, out_);
    empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
    // Read before the pop, which drops this container's mark; indent() then gives the parent's
    // depth for the bracket. An empty container closes on its own line as {} or []. Needs an open
    // container.
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) std::fputs(("\n" + indent()).c_str(), out_);
    std::fputc(bracket, out_);
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(const std::string &name) {
    element();
    std::fputs((dumpJson(Json(name), 0) + ": ").c_str(), out_);
    afterKey_ = true;
}

void JsonWriter::value(const Json &v) {
    element();
    std::fputs(dumpJson(v, empty_.size()).c_str(), out_);
}

void JsonWriter::end() {
    std::fputc('\n', out_);
    std::fflush(out_);
}

} // namespace qxtool
