// The JSON writer lays a document out as nlohmann's dump with an indent of
// 2 does, whether it is written piece by piece or in whole values at any
// depth; bytes that are not UTF-8 are replaced, not fatal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "json_writer.h"

using qxtool::Json;
using qxtool::JsonWriter;

namespace {

// Writes `v` through the writer: containers piece by piece down to
// `wholeAt`, below which each value goes whole.
void write(JsonWriter &w, const Json &v, int wholeAt, int depth = 0) {
    if (depth >= wholeAt || !v.is_structured()) {
        w.value(v);
        return;
    }
    if (v.is_object()) {
        w.beginObject();
        for (const auto &member : v.items()) {
            w.key(member.key());
            write(w, member.value(), wholeAt, depth + 1);
        }
        w.endObject();
    } else {
        w.beginArray();
        for (const Json &element : v) write(w, element, wholeAt, depth + 1);
        w.endArray();
    }
}

std::string written(const Json &v, int wholeAt) {
    char *buffer = nullptr;
    size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    JsonWriter w(out);
    write(w, v, wholeAt);
    w.end();
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

TEST(JsonWriter, PieceByPieceIsLaidOutAsTheWholeDump) {
    const Json documents[] = {
        Json::object(),
        Json::array(),
        Json(3),
        Json::parse(R"({"files": []})"),
        Json::parse(R"({"a": {}, "b": [], "c": [[], {}], "d": null})"),
        Json::parse(R"({"files": [{"file": "a.gif", "frames": [{"n": 1, "delay": [10, 100]}, {"n": 2}],
                        "loop": {"count": 0, "plays": "forever"}}, {"file": "b \"q\"\n.gif", "error": true}]})"),
        Json::parse(R"([1, [2, [3, [4, {"deep": [5.5, -6, "x"]}]]]])"),
    };
    for (const Json &doc : documents) {
        const std::string want = doc.dump(2) + "\n";
        for (int wholeAt = 0; wholeAt <= 5; ++wholeAt) {
            SCOPED_TRACE(doc.dump() + " whole below depth " + std::to_string(wholeAt));
            EXPECT_EQ(written(doc, wholeAt), want);
        }
    }
}

TEST(JsonWriter, BytesThatAreNotUtf8AreReplaced) {
    const Json doc = {{"comment", std::string("a\xff" "b")}, {"name", std::string("\xc3\xa9")}};
    const std::string text = written(doc, 1);
    EXPECT_EQ(text, "{\n  \"comment\": \"a\xef\xbf\xbd" "b\",\n  \"name\": \"\xc3\xa9\"\n}\n");
    EXPECT_EQ(qxtool::dumpJson(Json(std::string("\x80")), 0), "\"\xef\xbf\xbd\"");
}
