// The info report: the screen, the frame count, the loop count and comments,
// and a table of the frames with their graphic controls.
#include "info_report.h"

#include <cstdarg>
#include <cstdio>

#include "frame_damage.h"
#include "frame_timing.h"
#include "units.h"

namespace qxtool {
namespace {

// Gathers what is known about one GIF and prints it as a text table or as an element of a JSON
// document. A PictureReport joins two sources: the reader session, which describes the frames, and
// a walk of the file's blocks, which supplies graphic controls, loop count and comments. The
// file-wide facts are complete once it is constructed, so both writers print them first and then
// pull frames one at a time through nextFrame, printing each before asking for the next. That
// makes a report good for one pass, because nextFrame only moves forward.
constexpr const char *ABSENT = "-";

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
    // Output beyond 511 characters is cut off, so text of unbounded length, such as file names and
    // comments, is appended by the callers instead of passing through here.
    char line[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(line, sizeof line, pattern, arguments);
    va_end(arguments);
    return line;
}

// A comment on one line, as gifsicle --info prints one: backslashes and the
// usual control characters by their C escapes, every other byte outside
// printable ASCII as a 3-digit octal escape, and a NUL that ends the text
// (a C string's terminator) left out.
std::string escaped(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Taken as unsigned because bytes from 0x80 up would be negative where char is signed, and
        // would then miss the range test and the octal form below.
        const unsigned char u = static_cast<unsigned char>(text[i]);
        switch (u) {
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
            // Only a NUL in last place is dropped; one in the middle falls through to the next
            // test and becomes \000. Likewise byte 0xE9 becomes \351.
            if (u == 0 && i + 1 == text.size()) break;
            if (u < 0x20 || u >= 0x7F) out += format("\\%03o", u);
            else out += char(u);
        }
    }
    return out;
}

// The frame's object, written into `j` key by key: the first call makes
// the keys in order, later ones only change the values, so a long
// animation does not build a document per frame.
void fillControlJson(Json &j, const FrameControl &c) {
    // Null tells a frame without a valid graphic control from one whose control holds only zeros.
    // When a later frame has a control again, the object is built anew from this null.
    if (!c.present) {
        j = nullptr;
        return;
    }
    if (!j.is_object()) j = Json::object();
    j["transparentIndex"] = c.transparent == NO_TRANSPARENCY ? Json(nullptr) : Json(c.transparent);
    j["delay"] = c.delay;
    j["disposal"] = disposalName(c.disposal);
    j["userInput"] = c.userInput;
}

void fillFrameJson(Json &j, const FrameInfo &f, const FrameControl &control) {
    j["frame"] = f.number;
    j["left"] = f.left;
    j["top"] = f.top;
    j["width"] = f.width;
    j["height"] = f.height;
    j["deliveredWidth"] = f.deliveredWidth;
    j["deliveredHeight"] = f.deliveredHeight;
    j["bitsPerPixel"] = f.bitsPerPixel;
    j["rowBytes"] = f.rowBytes;
    j["interlaced"] = f.interlaced;
    j["paletteKind"] = paletteKindName(f.paletteKind);
    j["paletteEntries"] = f.paletteEntries;
    fillControlJson(j["control"], control);
    // Null here means that no control gave a delay, while playedDelayMs below is still worked out,
    // from the default delay of 0.
    j["delayCs"] = control.present ? Json(control.delay) : Json(nullptr);
    j["playedDelayMs"] = playedDelayMs(control.delay);
}

// Runs parallel to the comments array: entry i is the frame that comment i precedes, or null when
// no frame follows it.
Json commentFramesJson(const GifBlocks &b) {
    Json frames = Json::array();
    for (const int32_t f : b.commentFrames) frames.push_back(f == NO_FRAME ? Json(nullptr) : Json(f));
    return frames;
}

// The stored count, then how it plays: "3 (plays 4 times)".
std::string loopText(int loopCount) {
    // A file without a loop extension prints "none" and a stored count of 0 prints "forever"; the
    // two must stay apart, since NO_LOOP_COUNT is -1 and not 0.
    const int64_t plays = playCount(loopCount);
    const std::string played = plays == PLAYS_FOREVER ? "" : plays == 1 ? " (plays once)" : " (plays " + std::to_string(plays) + " times)";
    if (loopCount == NO_LOOP_COUNT) return "none" + played;
    return (loopCount == 0 ? "forever" : std::to_string(loopCount)) + played;
}

// The widths here must match the heading in writeInfoText, in both branches. The disposal column
// is 11 wide to hold "unspecified", the longest of the four named methods.
std::string controlColumns(const FrameControl &c) {
    if (!c.present) return format("  %11s  %5s  %-11s  %5s", ABSENT, ABSENT, ABSENT, ABSENT);
    const std::string transparent = c.transparent == NO_TRANSPARENCY ? ABSENT : std::to_string(c.transparent);
    return format("  %11s  %5d  %-11s  %5s", transparent.c_str(), c.delay, disposalName(c.disposal).c_str(),
                  c.userInput ? "yes" : "no");
}

// The size is joined into one string first so that it can be aligned as a single column; 13
// characters fit "65535 x 65535". Changing a width here means changing the heading in
// writeInfoText too.
std::string frameLine(const FrameInfo &f, const FrameControl &control) {
    const std::string delivered = format("%d x %d", f.deliveredWidth, f.deliveredHeight);
    return format("  %5d %6d %6d %6d %6d  %13s  %4d  %9d  %-10s  %-7s  %7d", f.number, f.left, f.top, f.width,
                  f.height, delivered.c_str(), f.bitsPerPixel, f.rowBytes, f.interlaced ? "yes" : "no",
                  paletteKindName(f.paletteKind).c_str(), f.paletteEntries) +
           controlColumns(control) + format("  %9d", playedDelayMs(control.delay)) + "\n";
}

} // namespace

PictureReport::PictureReport(const std::string &file, bool pad, std::function<void(const std::string &)> problems,
                             const FrameList &list)
    : file_(file), session_(file, pad), problems_(std::move(problems)) {
    // A refused file leaves the facts at their defaults and controls_ empty, so callers look at
    // refused() before using them.
    if (!session_.opened()) return;
    if (!list.all()) {
        // Kept apart from the choice itself: a list that names only absent frames gives an empty
        // choice, which must yield no frame and not every frame.
        chosen_ = true;
        choice_ = chooseFrames(list, session_.screen().frameCount);
    }
    // Two walks are needed. This one runs to the end, because only then are the loop count, the
    // comments and their frame numbers final; the second starts over so that nextFrame can pair
    // controls with frames. Each walk keeps its own offset, so they can share the input.
    GifBlockWalk first(session_.input(), session_.repair());
    first.skipToEnd();
    facts_ = first.facts();
    controls_.emplace(session_.input(), session_.repair(), BlockTexts::Drop);
}

bool PictureReport::nextFrame(FrameInfo &frame, FrameControl &control) {
    // Without a list the session hands out frames in file order; with one, each call selects the
    // next chosen number and moves on, even when the selection fails.
    if (!chosen_) {
        if (!session_.nextFrame(frame)) return false;
    } else if (nextChosen_ >= choice_.count() || !session_.selectFrame(choice_.at(nextChosen_++), frame)) {
        return false;
    }
    // The walk goes forward to the frame taken: the chosen frames rise.
    BlockFrame walked;
    // At least one step is taken per call, as the walk still stands at an earlier frame. With
    // frames 2 and 5 chosen, the first call walks over 1 and 2, the second over 3, 4 and 5.
    bool inWalk = controls_ && controls_->nextFrame(walked);
    while (inWalk && controls_->framesWalked() < frame.number) inWalk = controls_->nextFrame(walked);
    // If the walk ended before this frame, the frame is still reported, but without a control.
    control = inWalk ? walked.control : FrameControl{};
    const std::string problem = frameDataProblem(session_, frame, inWalk ? &walked : nullptr, codes_);
    // The handler is tested because calling an empty std::function throws. It runs before the
    // frame is returned, so a problem is reported ahead of that frame's line.
    if (!problem.empty() && problems_) problems_(problem);
    return true;
}

std::string paletteKindName(int32_t kind) {
    switch (kind) {
    case PALETTE_COLOR: return "color";
    case PALETTE_GRAY: return "gray";
    case PALETTE_BILEVEL: return "bilevel";
    default: return "kind " + std::to_string(kind);
    }
}

// Expects a report that was not refused, since it does not test for that itself. The heading goes
// out in one piece, then each frame's line as soon as the frame is read.
void writeInfoText(PictureReport &r, std::FILE *out) {
    const Screen &screen = r.screen();
    std::string text = r.file() + "\n";
    text += format("  screen  %d x %d pixels, %.4f x %.4f inches\n", screen.width, screen.height, screen.widthInches,
                   screen.heightInches);
    text += format("  frames  %d\n", screen.frameCount);
    text += "  loop    " + loopText(r.facts().loopCount) + "\n";
    for (const std::string &comment : r.facts().comments) text += "  comment " + escaped(comment) + "\n";
    text += "  frame   left    top  width height      delivered  bits  row bytes  interlaced  palette  entries"
            "  transparent  delay  disposal     input  played ms\n";
    std::fputs(text.c_str(), out);
    FrameInfo frame;
    FrameControl control;
    while (r.nextFrame(frame, control)) std::fputs(frameLine(frame, control).c_str(), out);
}

// Leaves the outer object and the files array open: each add() appends one element to that array,
// and finish() must come last to close both.
InfoJson::InfoJson(std::FILE *out) : json_(out) {
    json_.beginObject();
    json_.key("schemaVersion");
    json_.value(INFO_JSON_SCHEMA_VERSION);
    json_.key("files");
    json_.beginArray();
}

void InfoJson::add(PictureReport &r) {
    // A refused file still gets its element, with an error in place of the facts, so each report
    // added appears in the output.
    if (r.refused()) {
        json_.value(Json{{"file", r.file()}, {"error", r.refusal()}});
        return;
    }
    const Screen &screen = r.screen();
    const GifBlocks &facts = r.facts();
    json_.beginObject();
    json_.key("file");
    json_.value(r.file());
    json_.key("version");
    json_.value(facts.version);
    json_.key("screen");
    json_.value(Json{{"width", screen.width},
                     {"height", screen.height},
                     {"widthInches", screen.widthInches},
                     {"heightInches", screen.heightInches},
                     {"backgroundIndex", facts.backgroundIndex}});
    json_.key("frameCount");
    json_.value(screen.frameCount);
    json_.key("loopCount");
    // Null means that no loop count was found, 0 that the file stores a zero.
    json_.value(facts.loopCount == NO_LOOP_COUNT ? Json(nullptr) : Json(facts.loopCount));
    json_.key("playCount");
    json_.value(playCount(facts.loopCount));
    json_.key("comments");
    json_.value(facts.comments);
    json_.key("commentFrames");
    json_.value(commentFramesJson(facts));
    json_.key("applications");
    json_.value(facts.applications);
    json_.key("frames");
    json_.beginArray();
    FrameInfo frame;
    FrameControl control;
    // One object serves all the frames of the file, so fillFrameJson has to set every key each
    // time; a key it skipped would keep the previous frame's value.
    Json object = Json::object();
    while (r.nextFrame(frame, control)) {
        fillFrameJson(object, frame, control);
        json_.value(object);
    }
    json_.endArray();
    // The key appears only when the block walk stopped early, so its absence means the structure
    // was followed to the end.
    if (!facts.problem.empty()) {
        json_.key("problem");
        json_.value(facts.problem);
    }
    json_.endObject();
}

// Closes in the reverse order of the constructor: the files array first, then the outer object.
void InfoJson::finish() {
    json_.endArray();
    json_.endObject();
    json_.end();
}

} // namespace qxtool
