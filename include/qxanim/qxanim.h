// qxanim: a GIF's frames for an application, read through the QXGIFRDR
// reader plug-in and composited as browsers show them.
//
//     qxanim::Opened opened = qxanim::Animation::open("a.gif");
//     if (!opened) return fail(opened.error.text);
//     qxanim::Animation &gif = *opened.animation;
//     qxanim::ShownFrame shown;
//     for (int32_t n = 1; n <= gif.screen().frameCount; ++n) {
//         if (gif.shown(n, shown) != qxanim::Status::ok) return fail(gif.error().text);
//         use(shown.rgba, shown.width, shown.height, shown.info.playedDelayMs);
//         if (!shown.damage.empty()) warn(shown.damage);
//     }
//
// The contract in short:
//
// - Errors are values: every call returns a Status (and error() says why in
//   words); nothing throws across the API, and the library writes nothing
//   to standard output or standard error.
// - Memory: the screen's size, not the frame count. An Animation holds the
//   canvas (4 bytes a pixel, twice when a frame restores the screen before
//   it), one frame's indexes, and per thread a frame in flight; frames are
//   never all held. Options::maxMemory bounds what is held and is checked
//   before anything is allocated. A frame too large to hold is read row by
//   row through rows().
// - Ownership and lifetimes: an Animation owns its input (a file it opened,
//   a caller's Input), except memory given to open(data, size), which the
//   caller keeps valid until the Animation is destroyed. The pixels and
//   palettes a ShownFrame or StoredFrame points at belong to the Animation
//   and stay valid until the next call on it that takes a frame (shown,
//   stored, rows) or its destruction; copy them to keep them.
// - Threads: one Animation takes one caller at a time. Separate Animations
//   share nothing and may be used on separate threads at once. With
//   Options::threads above 1, shown() decodes the frames after the one
//   asked for on that many threads of its own, and gives exactly what one
//   thread gives; an Input's read() is then called on those threads, never
//   two calls at once.
// - Damage: a file that is cut short, has damaged codes or a damaged
//   sub-block chain is opened on what can be read; each frame says what it
//   lost (damage), and notes() says what the file as a whole lost, how
//   frames were recovered, and each damaged frame's loss once it is read.
#ifndef QXANIM_H
#define QXANIM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qxanim {

enum class Status {
    ok,          // done (a damaged frame is still ok: see its damage)
    cannotOpen,  // the file or stream could not be opened or read
    notGif,      // the reader refused it: not a GIF, or no frame to read
    tooLarge,    // needs more than Options::maxMemory, or than the process can hold
    noSuchFrame, // a frame number outside 1 to frameCount
    failed,      // a read or an allocation failed after opening
};

struct Error {
    Status status = Status::ok;
    std::string text; // in words, as "a.gif: not a GIF file"; empty when ok
    explicit operator bool() const { return status != Status::ok; }
};

// A stream the application supplies: the bytes of one GIF, read by offset.
class Input {
public:
    virtual ~Input() = default;
    // The stream's length in bytes; -1 when it cannot be told (it is then
    // read through once, at open(), to find its end).
    virtual int64_t size() = 0;
    // Reads up to `bytes` at `offset` into `into`: how many were read (0 at
    // the end), or -1 on an error.
    virtual int64_t read(int64_t offset, void *into, size_t bytes) = 0;
};

struct Options {
    int threads = 1;                      // shown() decodes ahead on this many threads
    int64_t maxMemory = int64_t(512) << 20; // bytes held for the canvas and the frames in flight
    // Damaged codes are found by decoding each frame's codes a second time;
    // false saves that time (about as much as the frame's decode), and a
    // frame's damage then names only rows its data did not reach.
    bool checkCodes = true;
};

// Disposal methods as stored (4 to 7 are reserved: shown as unspecified).
enum Disposal : int { DISPOSE_UNSPECIFIED = 0, DISPOSE_KEEP = 1, DISPOSE_TO_BACKGROUND = 2, DISPOSE_TO_PREVIOUS = 3 };
constexpr int NO_TRANSPARENCY = -1;
constexpr int NO_LOOP_COUNT = -1;

struct Screen {
    int32_t width = 0, height = 0; // the canvas: the logical screen, grown to the
                                   // frames' extent when it has no pixels
    int32_t storedWidth = 0, storedHeight = 0; // the logical screen as stored
    int32_t frameCount = 0;
    int loopCount = NO_LOOP_COUNT; // repeats after the first play; 0 forever
    int64_t plays = 1;             // how often a browser plays it; 0 forever
    int backgroundIndex = 0;
};

struct FrameInfo {
    int32_t number = 0; // from 1
    int32_t left = 0, top = 0, width = 0, height = 0; // as stored
    bool interlaced = false;
    bool localPalette = false;
    int32_t delayCs = 0;       // as stored, hundredths of a second
    int32_t playedDelayMs = 0; // as browsers play it (0 and 1 hundredth: 100 ms)
    int disposal = DISPOSE_UNSPECIFIED; // 0 to 7, as stored
    int transparent = NO_TRANSPARENCY;
};

// A frame as stored: its own rectangle's palette indexes, rows top to
// bottom (an interlaced frame's too); rows its data did not reach are 0.
struct StoredFrame {
    FrameInfo info;
    const uint8_t *indexes = nullptr; // info.width x info.height, rows of info.width bytes
    const uint8_t *palette = nullptr; // red, green, blue per entry
    int paletteEntries = 0;
    std::string damage; // what the frame lost, in words; empty when whole
};

enum class PixelFormat { rgba, indexed };

// The screen after a frame is drawn, as a browser shows it: RGBA, or with
// ShowOptions::indexed and 256 colours or fewer, indexes into an RGBA palette.
struct ShownFrame {
    FrameInfo info;
    int32_t width = 0, height = 0; // the canvas; 0 x 0, pixels null, when neither the screen nor the frames have pixels
    PixelFormat format = PixelFormat::rgba;
    const uint8_t *pixels = nullptr; // rows of `stride` bytes
    size_t stride = 0;
    const uint8_t *palette = nullptr; // with indexed: red, green, blue, alpha per entry
    int paletteEntries = 0;
    std::string damage; // what this frame lost, in words; empty when whole
};

struct ShowOptions {
    bool indexed = false; // indexes when the screen has 256 colours or fewer
};

// One line of what the file as a whole lost, or how it was read.
struct Note {
    enum class Kind { damage, recovered, warning } kind = Kind::damage;
    int32_t frame = 0; // the frame it concerns; 0: the file
    std::string text;
};

class Animation;

struct Opened {
    std::unique_ptr<Animation> animation; // null when it could not be opened
    Error error;
    explicit operator bool() const { return animation != nullptr; }
};

class Animation {
public:
    static Opened open(const std::string &path, const Options &options = {});
    static Opened open(const void *data, size_t bytes, const Options &options = {});
    static Opened open(std::unique_ptr<Input> input, const Options &options = {});
    ~Animation();
    Animation(const Animation &) = delete;
    Animation &operator=(const Animation &) = delete;

    const Screen &screen() const;
    // What the last call that failed says; empty after calls that succeeded.
    const Error &error() const;
    // What the file as a whole lost, and how frames were recovered; grows as
    // frames are read.
    const std::vector<Note> &notes() const;

    // Frame `number`'s facts, without its pixels: its descriptor and
    // control are read, not its image data.
    Status info(int32_t number, FrameInfo &frame);
    // Frame `number` as stored.
    Status stored(int32_t number, StoredFrame &frame);
    // The screen after frame `number`: asked in rising order, each costs one
    // frame's decode; asked out of order, it is drawn from the latest frame
    // up to `number` after which the screen no longer depends on the past.
    Status shown(int32_t number, ShownFrame &frame, const ShowOptions &show = {});
    // Frame `number`'s rows as stored, top to bottom, one at a time, for a
    // frame too large to hold: `row` gets the row number, its info.width
    // indexes, and whether the data reached it; it returns false to stop,
    // and the rest is not decoded. `row` may call screen(), notes() and
    // info(), not the calls that take a frame. What a frame read to its
    // end lost goes to notes().
    Status rows(int32_t number, const std::function<bool(int32_t y, const uint8_t *indexes, bool reached)> &row);

private:
    struct State;
    explicit Animation(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace qxanim

#endif
