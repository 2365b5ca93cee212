// One animated file (WebP or APNG) for a whole GIF: every coalesced frame
// becomes a frame of it, none merged with the one before, each with its
// delay, and the animation plays as often as the GIF does. A frame is
// written as the smallest rectangle that holds every pixel that differs
// from what the player shows before it. That is what the frame before left,
// or, where the format has such disposals, that frame's rectangle cleared
// or given back as it was before it: whichever leaves the smallest
// rectangle to draw, chosen when the frame comes and written into the
// frame before. When every changed pixel is opaque, the rectangle may be
// drawn over what shows, with its unchanged pixels transparent, which
// mostly compresses better; else it replaces what shows. Either way each
// frame shows exactly the coalesced screen. Frames go to the file as they
// come, their rows made from the screen as the encoder asks for them:
// besides the screen, only what the player shows is kept, to compare, and
// for a format that gives back what a frame covered, that part of it.
#ifndef QXGIF_TOOL_ANIMATION_OUTPUT_H
#define QXGIF_TOOL_ANIMATION_OUTPUT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation_settings.h"
#include "block_walk.h"
#include "reader_run.h"
#include "atomic_files.h"
#include "screen_canvas.h"
#include "units.h"

namespace qxtool {

struct PixelRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

struct AnimationHeader {
    int32_t width = 0, height = 0; // the screen
    int64_t plays = 1;             // PLAYS_FOREVER, or how many times
    int32_t frameCount = 0;        // as expected; the file says how many were written
};

// What the player does with a frame's rectangle once it was shown, before
// the next frame is drawn: nothing, clear it to transparent, or put back
// what it showed before the frame.
enum class FrameDisposal { None, Background, Previous };

struct AnimationFrame {
    PixelRect area; // where on the screen
    // Writes row y (from 0 to area.height - 1) of the frame's picture into
    // `rgba`, area.width pixels of 4 bytes: as it replaces what shows (the
    // screen's pixels).
    std::function<void(int32_t y, uint8_t *rgba)> row;
    // The same as it is drawn over what shows: the pixels that did not
    // change made transparent, every other one opaque. Empty when a changed
    // pixel is not opaque, so that the frame cannot be drawn over.
    std::function<void(int32_t y, uint8_t *rgba)> blendedRow;
    // The whole screen as it is to show, which a format may write in place
    // of the rectangle where that is smaller: its rect and its rows.
    PixelRect screen;
    std::function<void(int32_t y, uint8_t *rgba)> screenRow;
    int32_t delayCs = 0; // how long the screen then shows, in hundredths of a second
};

// A writer of one format.
class AnimationEncoder {
public:
    virtual ~AnimationEncoder() = default;
    // Starts the file at PATH; false with error() set.
    virtual bool begin(const std::string &path, const AnimationHeader &header) = 0;
    // Frames after the first may only begin at even coordinates.
    virtual bool evenOffsets() const { return false; }
    // Whether the format has this disposal (None it always has).
    virtual bool disposes(FrameDisposal disposal) const = 0;
    // Why a screen of this size cannot be written; empty when it can.
    virtual std::string sizeProblem(int64_t width, int64_t height) const = 0;
    // The most the encoder holds at once for a frame's rectangle of this
    // size (the first frame's is the whole screen).
    virtual int64_t heldBytes(int64_t width, int64_t height) const = 0;
    // How the frame written last is disposed of: before the next frame,
    // when it is not None.
    virtual bool disposeLast(FrameDisposal disposal) = 0;
    // The next frame, drawn over what shows or replacing it as the encoder
    // finds smaller; the first covers the whole screen and cannot blend.
    virtual bool addFrame(const AnimationFrame &frame) = 0;
    // Where the frame added last lies: its area, or the whole screen.
    virtual PixelRect lastArea() const = 0;
    // Ends the file and gives it its name; false with error() set.
    virtual bool finish() = 0;
    virtual const std::string &error() const = 0;
};

class AnimationOutput {
public:
    AnimationOutput(const AnimationSettings &settings, AtomicFiles &parts);
    // Before anything is held for a screen of this size: why it cannot be
    // written (empty when it can), and what the output would hold for it.
    std::string sizeProblem(int64_t width, int64_t height) const { return encoder_->sizeProblem(width, height); }
    int64_t heldBytes(int64_t width, int64_t height) const;
    bool begin(const std::string &path, const Screen &screen, int loopCount);
    // After the frame was drawn on the canvas, before it is disposed of.
    bool addFrame(const ScreenCanvas &canvas, const FrameInfo &frame, const FrameControl &control);
    bool finish() { return encoder_->finish(); }
    const std::string &error() const { return encoder_->error(); }

private:
    struct Change {
        PixelRect area;     // the bounds of the pixels that differ; empty when none does
        bool opaque = true; // every one of them is opaque
    };
    Change changes(const ScreenCanvas &canvas, const PixelRect &region, FrameDisposal disposal) const;
    FrameDisposal bestDisposal(const ScreenCanvas &canvas, const PixelRect &candidates, Change &change) const;
    void dispose(FrameDisposal disposal);
    const uint8_t *shownPixel(int32_t x, int32_t y, FrameDisposal disposal) const;
    void pictureRow(const ScreenCanvas &canvas, const PixelRect &area, bool blend, int32_t y, uint8_t *out) const;
    void keepBefore(const PixelRect &area);
    void keepShown(const ScreenCanvas &canvas, const PixelRect &area);

    AnimationSettings settings_;
    std::unique_ptr<AnimationEncoder> encoder_;
    PixelRect screen_;
    bool first_ = true;
    PixelRect disposed_;         // the area the GIF's frame before gave back when it was disposed of
    std::vector<uint8_t> shown_; // what the player shows: the screen as the last frame left it, RGBA
    PixelRect last_;             // the rectangle of the frame written last
    std::vector<uint8_t> before_; // what the player showed in last_ before that frame, for FrameDisposal::Previous
};

// DIR/<stem>.webp, or DIR/<stem>.png for APNG (a PNG reader shows its first frame).
std::string animationPath(const std::string &outDir, const std::string &stem, AnimationFormat format);

} // namespace qxtool

#endif
