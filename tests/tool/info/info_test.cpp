// qxgif info: the text table and the JSON document say what the reader
// reported, and the same numbers.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host.h"
#include "tool/support/fixtures.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::qxgif;
using tooltest::ScratchDir;

namespace {

// One file of the text report, parsed back.
struct TextPicture {
    // The line that opens the file's block, whole and unparsed.
    std::string file;
    long long width = 0, height = 0, frameCount = 0;
    double widthInches = 0, heightInches = 0;
    // loop holds "none", "forever" or the stored count as printed.
    std::string loop, plays; // plays: "once", "N times", or empty (forever)
    std::vector<std::string> comments;
    std::vector<std::vector<std::string>> frames; // the 17 columns, "W x H" split in two
};

// Reads the report line by line. An unindented line starts a new picture, and the indented lines
// after it fill that picture by whichever pattern fits. A line that fits no pattern fails the test
// but parsing goes on, so a new kind of line in the report has to be given a pattern here.
std::vector<TextPicture> parseText(const std::string &text) {
    // These patterns are used with regex_match, which must cover the whole line, so extra text at
    // the end of a line also counts as unexpected.
    static const std::regex screen(R"(  screen  (\d+) x (\d+) pixels, ([\d.]+) x ([\d.]+) inches)");
    static const std::regex frames(R"(  frames  (\d+))");
    // The part in parentheses is optional: "  loop    1 (plays 2 times)" gives "1" and "2 times",
    // while "  loop    forever" gives "forever" and leaves the second group unmatched.
    static const std::regex loop(R"(  loop    (\S+)(?: \(plays (once|\d+ times)\))?)");
    static const std::regex comment(R"(  comment (.*))");
    // Four of the last five columns may be "-", for a frame without a graphic control or a value
    // that is not set. The disposal column takes one word with an optional digit, so that
    // "reserved 4" stays one column.
    static const std::regex row(R"( +(\d+) +(-?\d+) +(-?\d+) +(-?\d+) +(-?\d+) +(\d+) x (\d+) +(\d+) +(\d+) +(yes|no) +(\w+) +(\d+))"
                                R"( +(\d+|-) +(\d+|-) +(\w+(?: \d)?|-) +(yes|no|-) +(\d+))");
    std::vector<TextPicture> pictures;
    std::istringstream in(text);
    // The matches point into line, so they are copied into strings before the next getline
    // overwrites it.
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // Empty lines were skipped above, so there is a first character to look at.
        if (line[0] != ' ') {
            pictures.emplace_back().file = line;
        } else if (pictures.empty()) {
            // Without this branch the ones below would call back() on an empty vector.
            ADD_FAILURE() << "report begins with: " << line;
        } else if (std::regex_match(line, m, screen)) {
            pictures.back().width = std::stoll(m[1]);
            pictures.back().height = std::stoll(m[2]);
            pictures.back().widthInches = std::stod(m[3]);
            pictures.back().heightInches = std::stod(m[4]);
        } else if (std::regex_match(line, m, frames)) {
            pictures.back().frameCount = std::stoll(m[1]);
        } else if (std::regex_match(line, m, loop)) {
            pictures.back().loop = m[1];
            // An unmatched group converts to an empty string, which is how "forever" is recorded.
            pictures.back().plays = m[2];
        } else if (std::regex_match(line, m, comment)) {
            pictures.back().comments.push_back(m[1]);
        } else if (std::regex_match(line, m, row)) {
            // The first match is the whole line and is left out, so column 0 is the frame number.
            pictures.back().frames.emplace_back(m.begin() + 1, m.end());
        } else if (line.find("  frame   left") != 0) {
            // The table's heading is the one line accepted without being stored.
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    return pictures;
}

// Turns the reader's number into the word the report uses. A kind outside the three gives "?".
std::string paletteKindName(int32_t kind) {
    return kind == PALETTE_COLOR ? "color" : kind == PALETTE_GRAY ? "gray" : kind == PALETTE_BILEVEL ? "bilevel" : "?";
}

// Every sample GIF in sorted order, then two fixtures written into dir. The tests index the report
// by position in this list, so its order is also the order of the arguments.
std::vector<std::string> infoFiles(const ScratchDir &dir) {
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(QXGIF_SAMPLES_DIR))
        if (entry.path().extension() == ".gif") files.push_back(entry.path().string());
    // A directory is listed in no particular order; sorting gives each run the same one.
    std::sort(files.begin(), files.end());
    tooltest::writeBytes(dir / "depths.gif", tooltest::threeDepthsGif().bytes);
    files.push_back(dir / "depths.gif");
    tooltest::writeBytes(dir / "disposal.gif", tooltest::disposalAnimationGif().bytes);
    files.push_back(dir / "disposal.gif");
    return files;
}

// Puts the files after the options. The arguments are taken by value because they are extended
// here.
std::vector<std::string> withFiles(std::vector<std::string> arguments, const std::vector<std::string> &files) {
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
}

} // namespace

// Decodes each file a second time through host::drive and compares the tool's JSON with that
// result, once with padded rows and once without.
TEST(Info, JsonHoldsWhatTheReaderReported) {
    ScratchDir dir;
    const std::vector<std::string> files = infoFiles(dir);
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "--pad" : "no pad");
        const tooltest::RunResult r = qxgif(withFiles(pad ? std::vector<std::string>{"info", "--json", "--pad"}
                                                          : std::vector<std::string>{"info", "--json"},
                                                      files));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const nlohmann::json doc = nlohmann::json::parse(r.out);
        // Stops here on a wrong count, since the loop below indexes both lists together.
        ASSERT_EQ(doc["files"].size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const nlohmann::json &j = doc["files"][i];
            host::DriveOptions options;
            // The reader must be given the same padding as the tool, or rowBytes could differ for
            // a reason that is not an error.
            options.padFlag = pad ? SRC_PAD_TO_BYTES : 0;
            const host::DriveResult d = host::drive(host::readFile(files[i]), options);
            SCOPED_TRACE(files[i]);
            EXPECT_EQ(j["file"], files[i]);
            EXPECT_EQ(j["screen"]["width"], d.info.screenWidth);
            EXPECT_EQ(j["screen"]["height"], d.info.screenHeight);
            EXPECT_EQ(j["screen"]["widthInches"], d.info.widthInches);
            EXPECT_EQ(j["screen"]["heightInches"], d.info.heightInches);
            EXPECT_EQ(j["frameCount"], d.info.frameCount);
            ASSERT_EQ(j["frames"].size(), d.frames.size());
            for (size_t k = 0; k < d.frames.size(); ++k) {
                const nlohmann::json &f = j["frames"][k];
                const host::DrivenFrame &e = d.frames[k];
                EXPECT_EQ(f["frame"], e.frameNumber);
                EXPECT_EQ(f["left"], e.left);
                EXPECT_EQ(f["top"], e.top);
                // The reader gives edges and the JSON gives sizes: left 2 and right 6 make a width
                // of 4.
                EXPECT_EQ(f["width"], e.right - e.left);
                EXPECT_EQ(f["height"], e.bottom - e.top);
                // The delivered size is the reader's own width and height, checked apart from the
                // frame's rectangle above.
                EXPECT_EQ(f["deliveredWidth"], e.width);
                EXPECT_EQ(f["deliveredHeight"], e.height);
                EXPECT_EQ(f["bitsPerPixel"], e.bitsPerPixel);
                EXPECT_EQ(f["rowBytes"], e.rowBytes);
                EXPECT_EQ(f["interlaced"], e.layout == 2);
                EXPECT_EQ(f["paletteKind"], paletteKindName(e.paletteKind));
                EXPECT_EQ(f["paletteEntries"], e.paletteEntries);
            }
        }
    }
}

// Runs the tool twice on the same files, parses the text back and compares it with the JSON field
// by field. The test above ties most of the JSON to the reader, so for those fields this one ties
// the text to it as well.
TEST(Info, TextAndJsonGiveTheSameNumbers) {
    ScratchDir dir;
    const std::vector<std::string> files = infoFiles(dir);
    const tooltest::RunResult text = qxgif(withFiles({"info", "--pad"}, files));
    const tooltest::RunResult json = qxgif(withFiles({"info", "--pad", "--json"}, files));
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<TextPicture> pictures = parseText(text.out);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(pictures.size(), files.size());
    ASSERT_EQ(doc["files"].size(), files.size());
    // In the order of the table's columns, since keys[c] is compared with column c. These 12 fill
    // columns 0 to 11, the control keys fill 12 to 15, and the played delay is column 16. A column
    // added to the table changes these lists and the row pattern together.
    const char *const keys[] = {"frame", "left", "top", "width", "height", "deliveredWidth", "deliveredHeight",
                                "bitsPerPixel", "rowBytes", "interlaced", "paletteKind", "paletteEntries"};
    const char *const controlKeys[] = {"transparentIndex", "delay", "disposal", "userInput"};
    // Writes a JSON value as the table does: null as "-", booleans as yes or no, strings without
    // the quotes dump() would add, and numbers as they are.
    const auto shown = [](const nlohmann::json &v) {
        return v.is_null() ? std::string("-") : v.is_boolean() ? (v.get<bool>() ? "yes" : "no")
                                               : v.is_string() ? v.get<std::string>()
                                                               : v.dump();
    };
    size_t framesCompared = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TextPicture &t = pictures[i];
        const nlohmann::json &j = doc["files"][i];
        SCOPED_TRACE(t.file);
        EXPECT_EQ(t.file, j["file"]);
        EXPECT_EQ(t.width, j["screen"]["width"]);
        EXPECT_EQ(t.height, j["screen"]["height"]);
        // Half a unit of the fourth decimal, so inches rounded to four places still agree:
        // 0.034722 shown as 0.0347 is off by 0.000022.
        EXPECT_NEAR(t.widthInches, j["screen"]["widthInches"].get<double>(), 0.00005);
        EXPECT_NEAR(t.heightInches, j["screen"]["heightInches"].get<double>(), 0.00005);
        EXPECT_EQ(t.frameCount, j["frameCount"]);
        const nlohmann::json &loop = j["loopCount"];
        // The JSON keeps null (no looping extension) apart from 0 (loop forever); the text has a
        // word for each.
        EXPECT_EQ(t.loop, loop.is_null() ? "none" : loop == 0 ? "forever" : loop.dump());
        const nlohmann::json &plays = j["playCount"];
        // A playCount of 0 means forever, for which the text gives no number of plays.
        EXPECT_EQ(t.plays, plays == 0 ? "" : plays == 1 ? "once" : plays.dump() + " times");
        ASSERT_EQ(t.comments.size(), j["comments"].size());
        for (size_t c = 0; c < t.comments.size(); ++c) {
            std::string comment = j["comments"][c];
            // The text shows a line feed as a backslash and an n, so the JSON's comment is changed
            // to match. The loop ends because the replacement holds no line feed itself.
            for (size_t at; (at = comment.find('\n')) != std::string::npos;) comment.replace(at, 1, "\\n");
            EXPECT_EQ(t.comments[c], comment);
        }
        ASSERT_EQ(t.frames.size(), j["frames"].size());
        for (size_t k = 0; k < t.frames.size(); ++k) {
            const nlohmann::json &f = j["frames"][k];
            for (size_t c = 0; c < std::size(keys); ++c)
                EXPECT_EQ(t.frames[k][c], shown(f[keys[c]])) << "frame " << k + 1 << " " << keys[c];
            for (size_t c = 0; c < std::size(controlKeys); ++c) {
                // A frame without a control has "-" in all four columns. With a control, a single
                // value can still be null and show as "-".
                const std::string want = f["control"].is_null() ? "-" : shown(f["control"][controlKeys[c]]);
                EXPECT_EQ(t.frames[k][std::size(keys) + c], want) << "frame " << k + 1 << " " << controlKeys[c];
            }
            // Compared outside the control keys because a frame without a control has a played
            // delay too.
            EXPECT_EQ(t.frames[k].back(), shown(f["playedDelayMs"])) << "frame " << k + 1;
            ++framesCompared;
        }
    }
    // Guards against passing with nothing compared, as would happen if every frame list were
    // empty.
    EXPECT_GE(framesCompared, files.size());
}

// The tool's own walk of the blocks: each frame's graphic control, the
// loop count and the comments, as the fixture wrote them.
TEST(Info, ControlsLoopCountAndCommentsAreTheFilesOwn) {
    ScratchDir dir;
    const tooltest::Fixture fixture = tooltest::disposalAnimationGif();
    tooltest::writeBytes(dir / "disposal.gif", fixture.bytes);
    const tooltest::RunResult r = qxgif({"info", "--json", dir / "disposal.gif"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    const nlohmann::json &file = doc["files"][0];
    EXPECT_EQ(file["loopCount"], fixture.loopCount);
    EXPECT_EQ(file["comments"], fixture.comments);
    ASSERT_EQ(file["frames"].size(), fixture.controls.size());
    // Indexed by the disposal value, so the fixture's values must stay within 0 to 5.
    const char *const names[] = {"unspecified", "keep", "background", "previous", "reserved 4", "reserved 5"};
    for (size_t k = 0; k < fixture.controls.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        const tooltest::FixtureControl &want = fixture.controls[k];
        const nlohmann::json &control = file["frames"][k]["control"];
        // Null exactly where the fixture wrote no control.
        ASSERT_EQ(control.is_null(), !want.present);
        if (!want.present) continue;
        EXPECT_EQ(control["delay"], want.delay);
        EXPECT_EQ(control["disposal"], names[want.disposal]);
        EXPECT_EQ(control["userInput"], want.userInput);
        // A negative index in the fixture stands for no transparent colour.
        if (want.transparent < 0) EXPECT_TRUE(control["transparentIndex"].is_null());
        else EXPECT_EQ(control["transparentIndex"], want.transparent);
    }
    // Keys in the order of the document's meaning, not sorted.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(r.out);
    // Parsed again as ordered_json because plain nlohmann::json sorts its keys and would hide the
    // order in the output.
    std::vector<std::string> keys;
    for (const auto &item : ordered["files"][0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"file", "version", "screen", "frameCount", "loopCount", "playCount",
                                              "comments", "commentFrames", "applications", "frames"}));
    // Frame numbers count from 1, so the two comments stand before the first and fourth frames.
    EXPECT_EQ(file["commentFrames"], (std::vector<int>{1, 4}));
}

// What the file says beside its frames: the version bytes, the background
// index, each application extension's identifier in file order, and the
// frame each comment precedes (null after the last frame).
TEST(Info, JsonCarriesTheFilesVersionBackgroundApplicationsAndCommentPlaces) {
    ScratchDir dir;
    gifw::GifBuilder b;
    // The 5 is the background index expected back below.
    b.header("GIF87a").screen(4, 3, 0, 5);
    tooltest::addLoopCount(b, 0);
    // The 8-byte identifier and 3-byte authentication code are reported joined, as "XMP DataXMP".
    b.extension(0xFF, {{'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'}, {'<', '?'}});
    b.comment("before the first");
    gifw::Frame frame;
    frame.width = 4;
    frame.height = 3;
    frame.pixels = tooltest::patternPixels(4, 3, 4, 0);
    frame.localTable = gifw::testPalette(4);
    b.frame(frame);
    b.comment("between");
    b.frame(frame);
    b.comment("after the last");
    tooltest::writeBytes(dir / "facts.gif", b.trailer().build());

    const tooltest::RunResult r = qxgif({"info", "--json", dir / "facts.gif"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["schemaVersion"], 2);
    const nlohmann::json &file = doc["files"][0];
    EXPECT_EQ(file["version"], "87a");
    EXPECT_EQ(file["screen"]["backgroundIndex"], 5);
    // The looping extension is listed here too, besides giving the loop count.
    EXPECT_EQ(file["applications"], (std::vector<std::string>{"NETSCAPE2.0", "XMP DataXMP"}));
    EXPECT_EQ(file["comments"], (std::vector<std::string>{"before the first", "between", "after the last"}));
    // Built as JSON because a vector of int could not hold the null for the comment after the last
    // frame.
    EXPECT_EQ(file["commentFrames"], (nlohmann::json{1, 2, nullptr}));
    EXPECT_EQ(file["frames"].size(), 2u);
}

// The refused file comes first, so the test also shows that the run goes on to the next file and
// still ends with status 1.
TEST(Info, RefusedFileIsNamedOnStderrAndInTheDocument) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "depths.gif", tooltest::threeDepthsGif().bytes);
    // These 14 bytes are one more than a GIF's header and screen descriptor take, so length alone
    // does not rule the file out.
    tooltest::writeBytes(dir / "text.gif", {'n', 'o', 't', ' ', 'a', ' ', 'G', 'I', 'F', '!', '!', '!', '!', '!'});
    const std::vector<std::string> files = {dir / "text.gif", dir / "depths.gif"};
    const std::string line = "qxgif: " + (dir / "text.gif") + ": not a GIF picture";

    const tooltest::RunResult text = qxgif(withFiles({"info"}, files));
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.errLines(), std::vector<std::string>{line});
    // The text report has no block for the refused file, while the JSON below keeps an entry for
    // it, so entries there still line up with the arguments.
    const std::vector<TextPicture> pictures = parseText(text.out);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].frames.size(), 3u);

    const tooltest::RunResult json = qxgif(withFiles({"info", "--json"}, files));
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.errLines(), std::vector<std::string>{line});
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc["files"].size(), 2u);
    EXPECT_EQ(doc["files"][0]["error"], "not a GIF picture");
    // The error takes the place of the frames; a reader of the JSON can tell the two cases apart
    // by key.
    EXPECT_FALSE(doc["files"][0].contains("frames"));
    EXPECT_EQ(doc["files"][1]["frames"].size(), 3u);
}
