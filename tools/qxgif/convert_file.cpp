// Converting one file: frames are written as they are delivered, so what is
// written stays written whatever happens to later frames or files.
#include "convert_file.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "animation_output.h"
#include "frame_png.h"
#include "frame_problems.h"
#include "frame_rows.h"
#include "gif_blocks.h"
#include "gif_session.h"
#include "interlaced_rows.h"
#include "png_file.h"
#include "screen_canvas.h"

namespace qxtool {
namespace {

// Converts one GIF. The blocks are walked first, for the controls, frame sizes and loop count;
// then the session delivers the frames one by one. Without a canvas, a frame's rows go into a PNG
// of its own; with one, each frame is drawn on the shared canvas, which is written as a PNG or
// added to the animation before the frame is disposed of. Row sinks let one pull feed both image
// and thumbnail. Problems go through fail(), which marks the file as failed but leaves it to the
// caller whether to stop.
constexpr int TRUE_COLOUR_DEPTH = 8;
constexpr int64_t RGBA_BYTES = 4;
// Pad columns a padded two-colour frame may have beyond its own width.
constexpr int32_t MAX_PAD_COLUMNS = 7;

// Frames a PNG can hold: sizes above 0, a known depth, a palette, a row
// length that holds the row.
bool writable(const FrameInfo &f) {
    if (f.deliveredWidth <= 0 || f.deliveredHeight <= 0 || f.paletteEntries <= 0) return false;
    if (f.bitsPerPixel != 1 && f.bitsPerPixel != 4 && f.bitsPerPixel != 8) return false;
    // Compared in bits, so no rounding is needed: 10 pixels of 1 bit need 10 bits, which 2 row
    // bytes hold and 1 does not. The 64-bit products cannot overflow.
    return int64_t(f.rowBytes) * 8 >= int64_t(f.deliveredWidth) * f.bitsPerPixel;
}

// "frame 3" or "frames 1-3, 7", from numbers in rising order.
std::string frameList(const std::vector<int32_t> &numbers) {
    std::string text = numbers.size() == 1 ? "frame " : "frames ";
    for (size_t i = 0; i < numbers.size();) {
        // last moves to the end of a run of consecutive numbers. For 1, 2, 3, 7 the first round
        // writes "1-3" and goes on at index 3, which writes "7".
        size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        if (i > 0) text += ", ";
        text += std::to_string(numbers[i]);
        if (last > i) text += "-" + std::to_string(numbers[last]);
        i = last + 1;
    }
    return text;
}

// Bytes as --max-memory takes them: 512M, 3G, 1536K, or plain bytes.
std::string memoryText(int64_t bytes) {
    const char *const units[] = {"G", "M", "K"};
    const int shifts[] = {30, 20, 10};
    // The largest unit that divides the value exactly wins: 1536 kibibytes are not a whole number
    // of mebibytes, so they become "1536K".
    for (int i = 0; i < 3; ++i) {
        const int64_t unit = int64_t(1) << shifts[i];
        if (bytes % unit == 0) return std::to_string(bytes / unit) + units[i];
    }
    // Not a whole number of kibibytes: rounded up to one.
    if (bytes > (int64_t(1) << 20)) return std::to_string((bytes + (int64_t(1) << 20) - 1) >> 20) + "M";
    return std::to_string(bytes);
}

std::string sizeText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// --- Where a frame's rows go ------------------------------------------------

// Straight into the frame's PNG: a plain frame's rows come in order.
class PngRows : public RowSink {
public:
    PngRows(PngWriter &png, RawFramePng &form) : png_(png), form_(form) {}
    // row() cannot stop the pull, so a failure is remembered and later rows are dropped; the
    // caller asks ok() afterwards. A row marked missing is written like the others, as a PNG needs
    // its full number of rows.
    void row(int32_t, const uint8_t *packed, bool) override { ok_ = ok_ && png_.writeRow(form_.row(packed)); }
    bool ok() const { return ok_; }

private:
    PngWriter &png_;
    RawFramePng &form_;
    bool ok_ = true;
};

// The whole frame, each row at its place: an interlaced frame's rows do not
// come in order.
class FrameBuffer : public RowSink {
public:
    // packed_ is sized from rowBytes_, so rowBytes_ must stay declared before it. The buffer
    // starts as zeros, which is what a row that never came reads as. The sizes must be positive,
    // which writable() has checked.
    explicit FrameBuffer(const FrameInfo &f) : rowBytes_(size_t(f.rowBytes)), packed_(rowBytes_ * size_t(f.deliveredHeight)) {}
    void row(int32_t number, const uint8_t *packed, bool) override {
        std::copy_n(packed, rowBytes_, packed_.begin() + std::ptrdiff_t(size_t(number) * rowBytes_));
    }
    const uint8_t *row(int32_t number) const { return packed_.data() + size_t(number) * rowBytes_; }

private:
    size_t rowBytes_;
    std::vector<uint8_t> packed_;
};

// Passes each row on with its number, so the rows of an interlaced frame may come in any order.
// The thumbnail and the frame are held by reference and must outlast the pull.
class ThumbnailRows : public RowSink {
public:
    ThumbnailRows(Thumbnail &thumbnail, const FrameInfo &f, int transparent)
        : thumbnail_(thumbnail), frame_(f), transparent_(transparent) {}
    void row(int32_t number, const uint8_t *packed, bool) override {
        thumbnail_.addIndexedRow(number, packed, frame_.bitsPerPixel, frame_.palette, transparent_);
    }

private:
    Thumbnail &thumbnail_;
    const FrameInfo &frame_;
    int transparent_;
};

// Onto the screen; a missing row is not drawn, so the screen shows through.
class CanvasRows : public RowSink {
public:
    CanvasRows(ScreenCanvas &canvas, const FrameInfo &f, int transparent)
        : canvas_(canvas), frame_(f), transparent_(transparent) {}
    void row(int32_t number, const uint8_t *packed, bool missing) override {
        if (!missing) canvas_.drawRow(frame_, number, packed, transparent_);
    }

private:
    ScreenCanvas &canvas_;
    const FrameInfo &frame_;
    int transparent_;
};

// --- One file ---------------------------------------------------------------

class FileConversion {
public:
    FileConversion(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                   Console &console, PartFiles &parts)
        : file_(file), stem_(stem), settings_(settings), console_(console), parts_(parts) {}

    // True only when nothing went through fail(). Returning early gives up the file; a problem
    // that still leaves frames to write only clears ok_, and the work goes on.
    bool run() {
        GifSession session(file_, settings_.pad);
        InterlacedRows interlaced; // ends before the session, whose bytes its sources may read
        // Points at a local, so it is good only while run() is on the stack; takeFrame() uses it
        // and is called from here alone.
        interlaced_ = &interlaced;
        if (!session.opened()) return fail(session.refusalReason());
        blocks_ = walkGifBlocks(session.input());
        // A problem in the walk does not end the file: the session may still deliver frames, and
        // those beyond the walked blocks get a default control.
        if (!blocks_.problem.empty()) fail(blocks_.problem);
        const Screen &screen = session.screen();
        frameCount_ = screen.frameCount;
        // The canvas comes before the sheet because makeSheet() chooses the cell size by whether
        // there is one. An animation needs the canvas even when coalescing was not asked for.
        if ((settings_.coalesce || animated()) && !makeCanvas(screen)) return false;
        if (animated() && !beginAnimation(session)) return false;
        if (settings_.sheet) makeSheet(screen);
        FrameInfo frame;
        while (session.nextFrame(frame)) {
            if (!takeFrame(session, frame)) return false;
            console_.frameDone();
        }
        reportSkipped();
        const std::string fault = session.fault();
        // A fault ends the file here, so the frame count is not complained about as well, and
        // neither the animation is finished nor the sheet written.
        if (!fault.empty()) return fail(fault);
        // delivered_ includes skipped frames, so only frames the session did not hand over make
        // the count fall short.
        if (delivered_ < screen.frameCount) {
            fail("only " + std::to_string(delivered_) + " of " +
                 countOf(size_t(screen.frameCount), "frame", "frames") + " could be read");
        }
        // The result is not returned: the sheet is a file of its own and is still written when the
        // animation fails.
        if (animation_ && !animation_->finish()) cannotWriteAnimation();
        if (sheet_) writeSheet();
        return ok_;
    }

private:
    // Returns false so that a caller can stop with "return fail(...)"; a call that ignores the
    // result reports the problem and carries on.
    bool fail(const std::string &why) {
        console_.message(file_ + ": " + why);
        ok_ = false;
        return false;
    }

    FrameControl controlOf(const FrameInfo &frame) const {
        // Frame numbers start at 1 and the blocks at 0, so frame 3 reads entry 2. For number 0 the
        // subtraction wraps round, which is why the number is tested before k is used.
        const size_t k = size_t(frame.number) - 1;
        return frame.number >= 1 && k < blocks_.frames.size() ? blocks_.frames[k].control : FrameControl{};
    }

    // The screen, grown to the frames' extent when it has no pixels (as
    // ImageMagick and Pillow show such files); a frame partly or wholly
    // outside a screen that has pixels is cut, as browsers and Pillow cut
    // it. Held only within --max-memory.
    bool makeCanvas(const Screen &screen) {
        int64_t width = screen.width, height = screen.height;
        bool grow = width <= 0 || height <= 0, restores = false;
        int64_t right = 0, bottom = 0;
        // The extent is the furthest right and bottom edge of the frames, added in 64 bits. One
        // frame that restores the previous picture is enough to set restores for the whole file.
        for (const BlockFrame &f : blocks_.frames) {
            right = std::max<int64_t>(right, int64_t(f.left) + f.width);
            bottom = std::max<int64_t>(bottom, int64_t(f.top) + f.height);
            restores = restores || f.control.disposal == DISPOSE_TO_PREVIOUS;
        }
        // One empty side makes both grow, but neither shrinks: a screen of 0 x 100 with frames
        // reaching 50 x 40 becomes 50 x 100.
        if (grow) {
            width = std::max(width, right);
            height = std::max(height, bottom);
        }
        if (width <= 0 || height <= 0) return fail("neither the logical screen nor its frames have pixels: nothing to coalesce");
        // Restoring the previous picture takes a second copy of the screen. 1000 x 500 pixels need
        // 2,000,000 bytes, or 4,000,000 with such a frame.
        const int64_t bytes = width * height * RGBA_BYTES * (restores ? 2 : 1);
        if (bytes > settings_.maxMemory) {
            return fail("the coalesced screen of " + sizeText(width, height) + " pixels needs " + memoryText(bytes) +
                        ", more than --max-memory " + memoryText(settings_.maxMemory) +
                        "; not converted (a larger --max-memory lets it through)");
        }
        // The sizes differ only when the screen was grown. The note comes after the memory check,
        // so it is not given for a canvas that was refused.
        if (width != screen.width || height != screen.height) {
            console_.message(file_ + ": note: the logical screen of " + sizeText(screen.width, screen.height) +
                             " pixels does not show every frame; frames are coalesced on " + sizeText(width, height) +
                             ", the frames' extent");
        }
        canvas_.emplace(int32_t(width), int32_t(height));
        return true;
    }

    // The cells are laid out before the first frame comes, from the frames'
    // sizes in the file (or the screen, when coalescing).
    void makeSheet(const Screen &screen) {
        int64_t maxWidth = screen.width, maxHeight = screen.height;
        // Without a canvas the frames keep their own sizes, so the largest width and the largest
        // height are taken separately: 10 x 40 and 30 x 20 give 30 x 40. Starting from 1 keeps
        // both sides positive when no frame has pixels.
        if (!canvas_ && !blocks_.frames.empty()) {
            maxWidth = maxHeight = 1;
            for (const BlockFrame &f : blocks_.frames) {
                // How far a frame is padded shows only when it is delivered, so the most it can
                // gain is allowed for: 30 columns count as 37.
                maxWidth = std::max<int64_t>(maxWidth, f.width + (settings_.pad ? MAX_PAD_COLUMNS : 0));
                maxHeight = std::max<int64_t>(maxHeight, f.height + (settings_.pad ? MAX_PAD_COLUMNS : 0));
            }
        }
        SheetLayout layout;
        if (!layoutSheet(screen.frameCount, maxWidth, maxHeight, settings_.cell, layout)) {
            fail("too many frames (" + std::to_string(screen.frameCount) + ") for a sheet of at most " +
                 sizeText(MAX_SHEET_SIDE, MAX_SHEET_SIDE) + " pixels; no sheet");
            // sheet_ stays null, and the later sheet steps test it, so the frames are still
            // written.
            return;
        }
        sheet_ = std::make_unique<Sheet>(layout);
    }

    // False when nothing more of this file should be written.
    bool takeFrame(GifSession &session, const FrameInfo &frame) {
        // Counted before the frame is judged, so that a skipped frame still counts as read.
        ++delivered_;
        if (canvas_) return coalesceFrame(session, frame);
        if (!writable(frame)) {
            empty_.push_back(frame.number);
            return true;
        }
        // A limit of 0 turns the check off. Both skips come before the PNG is begun and return
        // true, so nothing is written for the frame and the next one follows.
        if (settings_.maxFramePixels > 0 && frame.deliveredPixels() > settings_.maxFramePixels) {
            overLimit_.push_back(frame.number);
            return true;
        }
        const FrameControl control = controlOf(frame);
        RawFramePng form(frame, control.transparent, settings_.colour, settings_.compression);
        const std::string path = frameFile(frame.number);
        PngWriter png(parts_);
        if (!png.begin(path, form.header())) return cannotWrite(path, png);

        std::vector<RowSink *> sinks;
        // Made even for a held frame; it then gets no rows and its ok() stays true.
        PngRows direct(png, form);
        std::optional<FrameBuffer> buffer;
        const bool held = frame.interlaced && heldInterlaced(frame);
        // The list holds pointers, so what they point to is declared outside the branches and
        // lives until the pull is over.
        if (held) sinks.push_back(&buffer.emplace(frame));
        else sinks.push_back(&direct);
        std::optional<Thumbnail> thumbnail;
        std::optional<ThumbnailRows> thumbnailRows;
        if (sheet_) {
            const ThumbnailSize size = thumbnailSize(sheet_->layout(), frame.deliveredWidth, frame.deliveredHeight);
            thumbnail.emplace(frame.deliveredWidth, frame.deliveredHeight, size);
            sinks.push_back(&thumbnailRows.emplace(*thumbnail, frame, control.transparent));
        }
        const auto rowDone = [this] { console_.rowDone(); };
        RowReport report;
        // pullRows() gives an interlaced frame's rows out of order, which only the buffer can
        // take. Without the buffer the rows must reach the PNG from top to bottom, so they come
        // from the interlaced sources instead.
        if (!frame.interlaced || held) {
            report = pullRows(session, frame, sinks, rowDone);
        } else {
            if (!interlaced_->pull(session, frame, sinks, rowDone, report)) return fail(interlaced_->why());
        }
        bool written = direct.ok();
        // Runs only for a held frame, whose rows are all in place by now and go out in order.
        for (int32_t y = 0; buffer && written && y < frame.deliveredHeight; ++y)
            written = png.writeRow(form.row(buffer->row(y)));
        if (!written || !png.finish()) return cannotWrite(path, png);
        reportWarnings(path, png);
        // Damaged data marks the file as failed, but the PNG just finished stays and the next
        // frame is still taken.
        reportFrameData(session, frame, report);
        // The cell follows the frame number, not the count of frames written: if frame 2 is
        // skipped, frame 3 still goes to cell 2 and cell 1 gets no thumbnail.
        if (sheet_) sheet_->place(frame.number - 1, *thumbnail);
        return true;
    }

    // An interlaced frame is held whole when that is cheap; a larger one
    // goes through four reader sources in step, row by row.
    bool heldInterlaced(const FrameInfo &frame) const {
        const int64_t bytes = int64_t(frame.rowBytes) * frame.deliveredHeight;
        // The smaller limit rules, so a low maxMemory sends even a modest frame through the
        // interlaced sources.
        return bytes <= std::min(MAX_HELD_INTERLACED_BYTES, settings_.maxMemory);
    }

    bool coalesceFrame(GifSession &session, const FrameInfo &frame) {
        const FrameControl control = controlOf(frame);
        canvas_->beginFrame(control);
        CanvasRows rows(*canvas_, frame, control.transparent);
        // Interlaced frames need no buffer here, as the canvas is told each row's number and can
        // take them in any order.
        const RowReport report = pullRows(session, frame, {&rows}, [this] { console_.rowDone(); });
        if (animation_) {
            if (!animation_->addFrame(*canvas_, frame, control)) return cannotWriteAnimation();
            // writeCanvas() makes the thumbnail along with the PNG rows; no such loop runs for an
            // animation, so it is made separately.
            if (sheet_) placeCanvasThumbnail(frame.number - 1);
        } else if (!writeCanvas(frame.number)) {
            return false;
        }
        reportFrameData(session, frame, report);
        // Disposal prepares the canvas for the next frame, so it must come after the animation,
        // PNG and thumbnail have read this one.
        canvas_->dispose(frame, control);
        return true;
    }

    // False when nothing more of this file should be written.
    bool writeCanvas(int32_t frameNumber) {
        CanvasPng form(*canvas_, settings_.colour, settings_.compression);
        // Refused before a file is begun. True is returned so that the caller still disposes of
        // the frame; without that, later frames would be drawn on the wrong picture.
        if (form.refused()) {
            tooColourful_.push_back(frameNumber);
            return true;
        }
        const std::string path = frameFile(frameNumber);
        const PngHeader &header = form.header();
        PngWriter png(parts_);
        if (!png.begin(path, header)) return cannotWrite(path, png);
        std::optional<Thumbnail> thumbnail;
        if (sheet_) thumbnail.emplace(header.width, header.height, thumbnailSize(sheet_->layout(), header.width, header.height));
        for (int32_t y = 0; y < header.height; ++y) {
            if (!png.writeRow(form.row(y))) return cannotWrite(path, png);
            // Read from the canvas and not from form, whose rows are in the PNG's own colour form,
            // while the thumbnail takes RGBA.
            if (thumbnail) thumbnail->addRgbaRow(y, canvas_->row(y));
        }
        if (!png.finish()) return cannotWrite(path, png);
        reportWarnings(path, png);
        if (sheet_) sheet_->place(frameNumber - 1, *thumbnail);
        return true;
    }

    bool animated() const { return settings_.animation.format != AnimationFormat::None; }

    // The loop count is the walk's: the file's blocks are walked before.
    bool beginAnimation(const GifSession &session) {
        animation_.emplace(settings_.animation, parts_);
        // animation_ is already set when begin() fails, because cannotWriteAnimation() reads the
        // error from it.
        if (animation_->begin(animationPath(), session.screen(), blocks_.loopCount)) return true;
        return cannotWriteAnimation();
    }

    // The qualified name is needed: inside the class, animationPath alone would find this method
    // and not the free function.
    std::string animationPath() const { return qxtool::animationPath(settings_.outDir, stem_, settings_.animation.format); }

    bool cannotWriteAnimation() {
        // Taken before reset(), after which there is no output left to ask.
        const std::string why = animation_->error();
        animation_.reset(); // what was written of it is removed
        return fail("cannot write " + animationPath() + ": " + why);
    }

    // Reads the canvas as it stands, so it must be called before dispose().
    void placeCanvasThumbnail(int64_t sheetIndex) {
        Thumbnail thumbnail(canvas_->width(), canvas_->height(),
                            thumbnailSize(sheet_->layout(), canvas_->width(), canvas_->height()));
        for (int32_t y = 0; y < canvas_->height(); ++y) thumbnail.addRgbaRow(y, canvas_->row(y));
        sheet_->place(sheetIndex, thumbnail);
    }

    std::string frameFile(int32_t frameNumber) const {
        return framePath(settings_.outDir, settings_.names, stem_, frameNumber, frameCount_);
    }

    bool cannotWrite(const std::string &path, const PngWriter &png) {
        return fail("cannot write " + path + ": " + png.error());
    }

    void reportWarnings(const std::string &path, const PngWriter &png) {
        // Warnings go straight to the console and not through fail(), so the file can still count
        // as converted.
        for (const std::string &w : png.warnings()) console_.message(file_ + ": " + path + ": PNG warning: " + w);
    }

    void reportFrameData(GifSession &session, const FrameInfo &frame, const RowReport &report) {
        const BlockFrame *block = blockOf(blocks_, frame);
        // A frame without a walked block has no codes to check; frameDataProblem() then gets a
        // default result and judges by the frame and the row report.
        const CodeCheck codes = block != nullptr ? codes_.check(session.input(), frame, *block) : CodeCheck{};
        const std::string problem = frameDataProblem(frame, block, report, codes);
        if (!problem.empty()) fail(problem);
    }

    // One line for all the frames skipped for one reason.
    void reportSkipped() {
        // fail() is called for its message and for clearing ok_: a skipped frame makes the whole
        // file count as not fully converted. The numbers rise because they were added as the
        // frames came, which frameList() relies on.
        if (!empty_.empty()) fail(frameList(empty_) + (empty_.size() == 1 ? " has" : " have") + " no pixels; not written");
        if (!overLimit_.empty()) {
            fail(frameList(overLimit_) + (overLimit_.size() == 1 ? " has" : " have") + " more pixels than --max-frame-pixels " +
                 std::to_string(settings_.maxFramePixels) + "; not written");
        }
        if (!tooColourful_.empty()) {
            fail(frameList(tooColourful_) + (tooColourful_.size() == 1 ? " has" : " have") + " more than " +
                 std::to_string(RgbaPalette::MAX_ENTRIES) + " colours for --indexed; not written");
        }
    }

    // Returns nothing, since it is the last step of run(): a failure is reported and shows in ok_,
    // and the frames already written are not touched.
    void writeSheet() {
        const SheetLayout &layout = sheet_->layout();
        PngHeader header;
        header.width = int32_t(layout.width);
        header.height = int32_t(layout.height);
        header.colour = PngColour::Rgb;
        header.bitDepth = TRUE_COLOUR_DEPTH;
        header.compression = settings_.compression;
        const std::string path = sheetPath(settings_.outDir, stem_);
        PngWriter png(parts_);
        if (!png.begin(path, header)) {
            cannotWrite(path, png);
            return;
        }
        for (int64_t y = 0; y < layout.height; ++y) {
            if (!png.writeRow(sheet_->row(y))) {
                cannotWrite(path, png);
                return;
            }
        }
        if (!png.finish()) cannotWrite(path, png);
        else reportWarnings(path, png);
    }

    // References, not copies: the arguments must outlive the object. convertFile() sees to that by
    // building and running it in one expression.
    const std::string &file_;
    const std::string &stem_;
    const ConvertSettings &settings_;
    Console &console_;
    PartFiles &parts_;
    GifBlocks blocks_;
    bool ok_ = true;
    int32_t delivered_ = 0;
    int32_t frameCount_ = 0;
    std::vector<int32_t> overLimit_, empty_, tooColourful_; // frames skipped, by number
    // Being set is what selects the coalescing path; takeFrame() and makeSheet() test this and not
    // the settings.
    std::optional<ScreenCanvas> canvas_;
    std::optional<AnimationOutput> animation_;
    // Null when no sheet was asked for and also when its layout was refused.
    std::unique_ptr<Sheet> sheet_;
    InterlacedRows *interlaced_ = nullptr; // the further reader sources of run()
    CodeChecker codes_;
};

} // namespace

// Each call builds a new object, so counts, skipped frames and the canvas do not carry over from
// one file to the next.
bool convertFile(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                 Console &console, PartFiles &parts) {
    return FileConversion(file, stem, settings, console, parts).run();
}

} // namespace qxtool
