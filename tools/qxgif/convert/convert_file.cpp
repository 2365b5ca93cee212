// Converting one file: frames are written as they are delivered, so what is
// written stays written whatever happens to later frames or files.
#include "convert_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "animation_output.h"
#include "coalesce_origin.h"
#include "frame_indexes.h"
#include "frame_png.h"
#include "frame_damage.h"
#include "row_capture.h"
#include "block_walk.h"
#include "reader_run.h"
#include "input_stream.h"
#include "frame_walk.h"
#include "interlaced_rows.h"
#include "ordered_pipeline.h"
#include "png_file.h"
#include "screen_canvas.h"
#include "units.h"

namespace qxtool {
namespace {

constexpr int TRUE_COLOUR_DEPTH = 8;
// Pad columns a padded two-colour frame may have beyond its own width.
constexpr int32_t MAX_PAD_COLUMNS = 7;

// Frames a PNG can hold: sizes above 0, a known depth, a palette, a row
// length that holds the row.
bool writable(const FrameInfo &f) {
    if (f.deliveredWidth <= 0 || f.deliveredHeight <= 0 || f.paletteEntries <= 0) return false;
    if (f.bitsPerPixel != 1 && f.bitsPerPixel != 4 && f.bitsPerPixel != 8) return false;
    return int64_t(f.rowBytes) * 8 >= int64_t(f.deliveredWidth) * f.bitsPerPixel;
}

// Bytes as --max-memory takes them: 512M, 3G, 1536K, or plain bytes.
std::string memoryText(int64_t bytes) {
    const char *const units[] = {"G", "M", "K"};
    const int shifts[] = {30, 20, 10};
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
    explicit FrameBuffer(const FrameInfo &f) : rowBytes_(size_t(f.rowBytes)), packed_(rowBytes_ * size_t(f.deliveredHeight)) {}
    void row(int32_t number, const uint8_t *packed, bool) override {
        std::copy_n(packed, rowBytes_, packed_.begin() + std::ptrdiff_t(size_t(number) * rowBytes_));
    }
    const uint8_t *row(int32_t number) const { return packed_.data() + size_t(number) * rowBytes_; }

private:
    size_t rowBytes_;
    std::vector<uint8_t> packed_;
};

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

// --- One file ---------------------------------------------------------------

// Bytes of frames in flight beyond the first, with --coalesce: each holds
// a copy of the screen for its PNG and its frame's pixels.
constexpr size_t IN_FLIGHT_BYTES = size_t(32) << 20;
// Items in the window per thread: one being decoded, one waiting its turn.
constexpr size_t WINDOW_PER_THREAD = 2;
constexpr int RGBA_BYTES = 4;
// The most one vector can hold, and so the address space of a 32-bit
// process: a screen's bytes beyond it would wrap in size_t.
constexpr int64_t MAX_HELD_BYTES = int64_t(PTRDIFF_MAX);
constexpr int ADDRESS_BITS = int(sizeof(void *) * 8);
constexpr int LAYER_BYTES = 1; // a decoded frame's index per pixel of the screen

// Why a plain frame was not written.
enum class Skip { None, Empty, OverLimit, TooColourful };

// What one frame in flight holds between its steps.
struct FrameSlot {
    FrameInfo frame;
    std::optional<BlockFrame> block; // the walk's record of it; none beyond the walk
    Skip skip = Skip::None;
    RowReport report;
    std::string problem; // what went wrong with its data, judged on the decoding thread
    FrameLayer layer;            // --coalesce: the decoded frame
    ScreenCanvas screen{0, 0};    // --coalesce: the screen after it, to be written
    bool paintsAll = false;       // --coalesce: the frame alone makes the screen after it
    std::optional<Thumbnail> thumbnail;
    std::vector<std::string> warnings; // libpng's, with the path
};

// What one thread keeps from frame to frame of a file: its session, its
// walk of the blocks, its further reader sources and its code checker. The
// session is declared first, so the others, which read its bytes, end
// before it.
struct WorkerState {
    std::unique_ptr<GifSession> session;
    std::unique_ptr<GifBlockWalk> walk; // goes forward with the thread's frames, which rise
    InterlacedRows interlaced;
    CodeChecker codes;
};

class FileConversion : public PipelineSteps {
public:
    FileConversion(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                   FileConsole &console, AtomicFiles &parts, ConvertStats *stats)
        : file_(file), stem_(stem), settings_(settings), console_(console), parts_(parts), stats_(stats) {}

    bool run() {
        // Standard input cannot be opened a second time: one session.
        const size_t threads = file_ == STDIN_NAME ? 1 : std::max(1u, settings_.threads);
        workers_ = std::vector<WorkerState>(threads);
        workers_[0].session = std::make_unique<GifSession>(file_, settings_.pad);
        GifSession &session = *workers_[0].session;
        if (!session.opened()) return fail(session.refusalReason());
        // The file's facts, and what the canvas and the sheet need of its
        // frames, from one walk of its blocks.
        walked_ = walkFile(session.input(), session.repair());
        const GifBlocks &facts = walked_.facts;
        if (!facts.problem.empty()) fail(facts.problem);
        if (!facts.warning.empty()) console_.message(file_ + ": " + facts.warning);
        screen_ = session.screen();
        choice_ = chooseFrames(settings_.frames, screen_.frameCount);
        if (!choice_.absent.empty()) fail(absentFramesText(choice_.absent, screen_.frameCount));
        if (animated()) animation_.emplace(settings_.animation, parts_);
        if ((settings_.coalesce || animated()) && !makeCanvas(screen_)) return false;
        plan();
        if (animated() && !beginAnimation(size_t(choice_.count()))) return false;
        if (settings_.sheet) makeSheet(size_t(choice_.count()));

        size_t window = WINDOW_PER_THREAD * threads;
        if (canvas_) {
            // The animated file takes each screen as it is drawn: no copy.
            const size_t perFrame = size_t(canvas_->width()) * size_t(canvas_->height()) * (animated() ? 1 : RGBA_BYTES + 1);
            window = std::clamp<size_t>(IN_FLIGHT_BYTES / perFrame, 1, window);
        }
        // A window of one draws and writes each frame straight from the screen.
        direct_ = window == 1;
        slots_.resize(window);
        const PipelineOutcome outcome = runPipeline(*this, items_, threads, window);
        if (outcome.stopped) return false;
        reportSkipped();
        for (const WorkerState &w : workers_) {
            const std::string fault = w.session ? w.session->fault() : "";
            if (!fault.empty()) return fail(fault);
        }
        if (outcome.finished < items_) {
            fail("only " + std::to_string(outcome.finished) + " of " + countOf(items_, "frame", "frames") + " could be read");
        }
        if (animation_ && !animation_->finish()) cannotWriteAnimation();
        if (sheet_) writeSheet();
        return ok_;
    }

    // --- The steps ----------------------------------------------------------

    StepResult decode(size_t item, size_t worker) override {
        WorkerState &state = workers_[worker];
        GifSession *session = sessionOf(state);
        FrameSlot &slot = slotOf(item);
        if (session == nullptr || !session->selectFrame(frameOf(item), slot.frame)) return StepResult::EndHere;
        if (stats_ != nullptr) ++stats_->framesDecoded;
        slot.block = walkTo(state, slot.frame.number);
        slot.skip = Skip::None;
        slot.report = RowReport{};
        slot.problem.clear();
        slot.warnings.clear();
        slot.thumbnail.reset();
        if (canvas_) {
            slot.layer.make(slot.frame, canvas_->width(), canvas_->height());
            slot.report = pullRows(*session, slot.frame, {&slot.layer}, [this] { console_.rowDone(); }, dataPixels(slot));
            slot.problem = frameDataProblem(state, slot);
            slot.paintsAll = paintsWholeScreen(slot.layer, controlOf(slot).transparent, canvas_->width(), canvas_->height());
            return StepResult::Go;
        }
        if (!writeFrame(state, slot)) return StepResult::Stop;
        if (slot.skip == Skip::None) slot.problem = frameDataProblem(state, slot);
        return StepResult::Go;
    }

    StepResult compose(size_t item) override {
        if (!canvas_) return StepResult::Go;
        FrameSlot &slot = slotOf(item);
        const FrameControl control = controlOf(slot);
        canvas_->beginFrame(control);
        canvas_->draw(slot.layer, control.transparent);
        bool written = true;
        const bool wanted = isWritten(item);
        if (wanted && animation_) written = addToAnimation(slot, control);
        else if (wanted && direct_) written = writeScreen(slot, *canvas_);
        else if (wanted && !slot.paintsAll) slot.screen.copyPixels(*canvas_);
        canvas_->dispose(slot.frame, control);
        return written ? StepResult::Go : StepResult::Stop;
    }

    StepResult encode(size_t item) override {
        if (!canvas_ || animation_ || direct_ || !isWritten(item)) return StepResult::Go;
        FrameSlot &slot = slotOf(item);
        // A frame that paints every pixel is the screen after it: drawn
        // here, on this thread, in place of a copy made in frame order.
        if (slot.paintsAll) slot.screen.drawAlone(slot.layer, controlOf(slot).transparent, canvas_->width(), canvas_->height());
        return writeScreen(slot, slot.screen) ? StepResult::Go : StepResult::Stop;
    }

    StepResult finish(size_t item) override {
        FrameSlot &slot = slotOf(item);
        switch (slot.skip) {
        case Skip::Empty: empty_.add(slot.frame.number); break;
        case Skip::OverLimit: overLimit_.add(slot.frame.number); break;
        case Skip::TooColourful: tooColourful_.add(slot.frame.number); break;
        case Skip::None:
            for (const std::string &w : slot.warnings) console_.message(file_ + ": " + w);
            if (!slot.problem.empty()) fail(slot.problem);
            if (sheet_ && slot.thumbnail) sheet_->place(choice_.indexOf(slot.frame.number), *slot.thumbnail);
            break;
        }
        console_.frameDone();
        return StepResult::Go;
    }

private:
    bool fail(const std::string &why) {
        console_.message(file_ + ": " + why);
        ok_ = false;
        return false;
    }

    FrameSlot &slotOf(size_t item) { return slots_[item % slots_.size()]; }

    // Each worker reads the file through a session of its own, over the
    // bytes the first opened; made on the worker's own thread, the only one
    // that touches its state until the pipeline ends.
    GifSession *sessionOf(WorkerState &state) {
        std::unique_ptr<GifSession> &s = state.session;
        if (!s) s = std::make_unique<GifSession>(GifSession::SameBytes{}, *workers_[0].session);
        return s->opened() ? s.get() : nullptr;
    }

    // The frames to decode, in order: the frames asked for; with
    // --coalesce, every frame from the one the screen can be drawn from to
    // the last one asked for, of which those asked for are written. Items
    // map to frames through the choice's ranges: nothing per frame.
    void plan() {
        if (choice_.count() == 0) return;
        if (!canvas_) {
            items_ = size_t(choice_.count());
            return;
        }
        firstDrawn_ = firstToDraw(choice_.ranges.front().first);
        items_ = size_t(choice_.ranges.back().last - firstDrawn_ + 1);
    }

    int32_t frameOf(size_t item) const { return canvas_ ? firstDrawn_ + int32_t(item) : choice_.at(int64_t(item)); }
    bool isWritten(size_t item) const { return !canvas_ || choice_.indexOf(frameOf(item)) >= 0; }

    // The latest frame up to `wanted` after which the screen is the same
    // whatever came before. The walk names candidates; only its pixels
    // tell whether one did paint every pixel, so each is decoded to see,
    // the latest first.
    int32_t firstToDraw(int32_t wanted) {
        GifSession &session = *workers_[0].session;
        GifBlockWalk walk(session.input(), session.repair(), BlockTexts::Drop);
        for (const StartCandidate &c : startCandidates(walk, canvas_->width(), canvas_->height(), wanted)) {
            FrameInfo frame;
            if (!session.selectFrame(c.number, frame)) continue;
            if (stats_ != nullptr) ++stats_->framesDecoded;
            FrameLayer layer;
            layer.make(frame, canvas_->width(), canvas_->height());
            pullRows(session, frame, {&layer}, [] {}, pixelsTheDataCanMake(&c.block));
            if (paintsWholeScreen(layer, c.block.control.transparent, canvas_->width(), canvas_->height())) return c.number;
        }
        return 1;
    }

    // The walk's record of frame `number` from the worker's own walk, which
    // goes forward (a worker's frames rise; were they not, it would start
    // again). None when the walk ends before the frame.
    static std::optional<BlockFrame> walkTo(WorkerState &state, int32_t number) {
        GifSession &session = *state.session;
        if (!state.walk || state.walk->framesWalked() >= number)
            state.walk = std::make_unique<GifBlockWalk>(session.input(), session.repair(), BlockTexts::Drop);
        BlockFrame block;
        bool walked = true;
        while (walked && state.walk->framesWalked() < number) walked = state.walk->nextFrame(block);
        if (!walked || state.walk->framesWalked() != number) return std::nullopt;
        return block;
    }

    bool animated() const { return settings_.animation.format != AnimationFormat::None; }

    // The loop count is the walk's: the file's blocks are walked before.
    // The animation is the canvas, which may have grown past the screen.
    bool beginAnimation(size_t frames) {
        Screen screen = screen_;
        screen.width = canvas_->width();
        screen.height = canvas_->height();
        screen.frameCount = int32_t(frames);
        if (animation_->begin(animationPath(), screen, walked_.facts.loopCount)) return true;
        return cannotWriteAnimation();
    }

    std::string animationPath() const { return qxtool::animationPath(settings_.outDir, stem_, settings_.animation.format); }

    bool cannotWriteAnimation() {
        const std::string why = animation_->error();
        animation_.reset(); // what was written of it is removed
        return fail("cannot write " + animationPath() + ": " + why);
    }

    // In frame order, from the screen as drawn; its thumbnail is placed
    // when the frame is finished.
    bool addToAnimation(FrameSlot &slot, const FrameControl &control) {
        if (!animation_->addFrame(*canvas_, slot.frame, control)) return cannotWriteAnimation();
        if (sheet_) {
            slot.thumbnail.emplace(canvas_->width(), canvas_->height(),
                                   thumbnailSize(sheet_->layout(), canvas_->width(), canvas_->height()));
            for (int32_t y = 0; y < canvas_->height(); ++y) slot.thumbnail->addRgbaRow(y, canvas_->row(y));
        }
        return true;
    }

    static const BlockFrame *blockOf(const FrameSlot &slot) { return slot.block ? &*slot.block : nullptr; }
    static int64_t dataPixels(const FrameSlot &slot) { return pixelsTheDataCanMake(blockOf(slot)); }
    static FrameControl controlOf(const FrameSlot &slot) { return slot.block ? slot.block->control : FrameControl{}; }

    // The canvas (canvasSize: the screen, or the frames' extent when the
    // screen has no pixels). Held only within --max-memory, with every copy
    // of its size: the
    // screen kept for a disposal to previous, a decoded frame's indexes,
    // and what the animated file holds.
    // Refused before anything is allocated.
    bool makeCanvas(const Screen &screen) {
        const CanvasSize size = canvasSize(screen.width, screen.height, walked_.right, walked_.bottom);
        const int64_t width = size.width, height = size.height;
        const bool restores = walked_.restores;
        if (width <= 0 || height <= 0) return fail("neither the logical screen nor its frames have pixels: nothing to coalesce");
        const std::string problem = animation_ ? animation_->sizeProblem(width, height) : "";
        if (!problem.empty()) return fail("cannot write " + animationPath() + ": " + problem);
        const int64_t bytes = width * height * (RGBA_BYTES * (restores ? 2 : 1) + LAYER_BYTES) +
                              (animation_ ? animation_->heldBytes(width, height) : 0);
        if (bytes > settings_.maxMemory) {
            return fail("the coalesced screen of " + sizeText(width, height) + " pixels needs " + memoryText(bytes) +
                        ", more than --max-memory " + memoryText(settings_.maxMemory) +
                        "; not converted (a larger --max-memory lets it through)");
        }
        if (bytes > MAX_HELD_BYTES) {
            return fail("the coalesced screen of " + sizeText(width, height) + " pixels needs " + memoryText(bytes) +
                        ", more than a " + std::to_string(ADDRESS_BITS) + "-bit process can hold; not converted");
        }
        if (width != screen.width || height != screen.height) {
            console_.message(file_ + ": note: the logical screen of " + sizeText(screen.width, screen.height) +
                             " pixels does not show every frame; frames are coalesced on " + sizeText(width, height) +
                             ", the frames' extent");
        }
        canvas_.emplace(int32_t(width), int32_t(height));
        return true;
    }

    // The cells are laid out before the first frame comes, from the frames'
    // sizes in the file (or the canvas, when coalescing).
    void makeSheet(size_t cells) {
        int64_t maxWidth = canvas_ ? canvas_->width() : screen_.width, maxHeight = canvas_ ? canvas_->height() : screen_.height;
        if (!canvas_ && walked_.frames > 0) {
            const int64_t pad = settings_.pad ? MAX_PAD_COLUMNS : 0;
            maxWidth = std::max<int64_t>(1, walked_.widest + pad);
            maxHeight = std::max<int64_t>(1, walked_.tallest + pad);
        }
        SheetLayout layout;
        if (!layoutSheet(int64_t(cells), maxWidth, maxHeight, settings_.cell, layout)) {
            fail("too many frames (" + std::to_string(cells) + ") for a sheet of at most " +
                 sizeText(MAX_SHEET_SIDE, MAX_SHEET_SIDE) + " pixels; no sheet");
            return;
        }
        sheet_ = std::make_unique<Sheet>(layout);
    }

    // A plain frame, straight from the reader into its PNG; false when
    // nothing more of this file should be written.
    bool writeFrame(WorkerState &state, FrameSlot &slot) {
        GifSession &session = *state.session;
        const FrameInfo &frame = slot.frame;
        if (!writable(frame)) {
            slot.skip = Skip::Empty;
            return true;
        }
        if (settings_.maxFramePixels > 0 && frame.deliveredPixels() > settings_.maxFramePixels) {
            slot.skip = Skip::OverLimit;
            return true;
        }
        const FrameControl control = controlOf(slot);
        RawFramePng form(frame, control.transparent, settings_.colour, settings_.compression);
        const std::string path = frameFile(frame.number);
        PngWriter png(parts_);
        if (!png.begin(path, form.header())) return cannotWrite(path, png);

        std::vector<RowSink *> sinks;
        PngRows direct(png, form);
        std::optional<FrameBuffer> buffer;
        const bool held = frame.interlaced && heldInterlaced(frame);
        if (held) sinks.push_back(&buffer.emplace(frame));
        else sinks.push_back(&direct);
        std::optional<ThumbnailRows> thumbnailRows;
        if (sheet_) {
            const ThumbnailSize size = thumbnailSize(sheet_->layout(), frame.deliveredWidth, frame.deliveredHeight);
            slot.thumbnail.emplace(frame.deliveredWidth, frame.deliveredHeight, size);
            sinks.push_back(&thumbnailRows.emplace(*slot.thumbnail, frame, control.transparent));
        }
        const auto rowDone = [this] { console_.rowDone(); };
        if (!frame.interlaced || held) {
            slot.report = pullRows(session, frame, sinks, rowDone, dataPixels(slot));
        } else if (!state.interlaced.pull(session, frame, sinks, rowDone, slot.report)) {
            return fail(state.interlaced.why());
        }
        bool written = direct.ok();
        for (int32_t y = 0; buffer && written && y < frame.deliveredHeight; ++y)
            written = png.writeRow(form.row(buffer->row(y)));
        if (!written || !png.finish()) return cannotWrite(path, png);
        keepWarnings(slot, path, png);
        return true;
    }

    // An interlaced frame is held whole when that is cheap; a larger one
    // goes through four reader sources in step, row by row.
    bool heldInterlaced(const FrameInfo &frame) const {
        const int64_t bytes = int64_t(frame.rowBytes) * frame.deliveredHeight;
        return bytes <= std::min(MAX_HELD_INTERLACED_BYTES, settings_.maxMemory);
    }

    // The screen after a frame: the screen itself, or a copy of it.
    bool writeScreen(FrameSlot &slot, const ScreenCanvas &screen) {
        CanvasPng form(screen, settings_.colour, settings_.compression);
        if (form.refused()) {
            slot.skip = Skip::TooColourful;
            return true;
        }
        const std::string path = frameFile(slot.frame.number);
        const PngHeader &header = form.header();
        PngWriter png(parts_);
        if (!png.begin(path, header)) return cannotWrite(path, png);
        if (sheet_) slot.thumbnail.emplace(header.width, header.height, thumbnailSize(sheet_->layout(), header.width, header.height));
        for (int32_t y = 0; y < header.height; ++y) {
            if (!png.writeRow(form.row(y))) return cannotWrite(path, png);
            if (slot.thumbnail) slot.thumbnail->addRgbaRow(y, screen.row(y));
        }
        if (!png.finish()) return cannotWrite(path, png);
        keepWarnings(slot, path, png);
        return true;
    }

    std::string frameFile(int32_t frameNumber) const {
        return framePath(settings_.outDir, settings_.names, stem_, frameNumber, screen_.frameCount);
    }

    bool cannotWrite(const std::string &path, const PngWriter &png) {
        return fail("cannot write " + path + ": " + png.error());
    }

    void keepWarnings(FrameSlot &slot, const std::string &path, const PngWriter &png) {
        for (const std::string &w : png.warnings()) slot.warnings.push_back(path + ": PNG warning: " + w);
    }

    // The frame's codes are judged through the session that decoded it
    // (each thread reads the file through its own).
    std::string frameDataProblem(WorkerState &state, const FrameSlot &slot) {
        const BlockFrame *block = blockOf(slot);
        const CodeCheck codes =
            block != nullptr ? state.codes.check(state.session->input(), slot.frame, *block) : CodeCheck{};
        return qxtool::frameDataProblem(slot.frame, block, slot.report, codes);
    }

    // One line for all the frames skipped for one reason.
    void reportSkipped() {
        if (!empty_.empty()) fail(empty_.text() + (empty_.one() ? " has" : " have") + " no pixels; not written");
        if (!overLimit_.empty()) {
            const bool one = overLimit_.one();
            fail(overLimit_.text() + (one ? " has" : " have") + " more pixels than --max-frame-pixels " +
                 std::to_string(settings_.maxFramePixels) + "; not written (--max-frame-pixels 0 lets " + (one ? "it" : "them") +
                 " through)");
        }
        if (!tooColourful_.empty()) {
            fail(tooColourful_.text() + (tooColourful_.one() ? " has" : " have") + " more than " +
                 std::to_string(RgbaPalette::MAX_ENTRIES) + " colours for --indexed; not written");
        }
    }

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

    void reportWarnings(const std::string &path, const PngWriter &png) {
        for (const std::string &w : png.warnings()) console_.message(file_ + ": " + path + ": PNG warning: " + w);
    }

    const std::string &file_;
    const std::string &stem_;
    const ConvertSettings &settings_;
    FileConsole &console_;
    AtomicFiles &parts_;
    ConvertStats *stats_;
    std::vector<WorkerState> workers_; // one per thread; the first's session opens the file
    FileWalk walked_; // what the file says beyond its frames, and their extent
    Screen screen_;
    std::atomic<bool> ok_{true}; // failures may come from any worker
    FrameChoice choice_;           // the frames to write
    int32_t firstDrawn_ = 1;       // with a canvas: the first frame to decode
    size_t items_ = 0;             // frames to decode
    std::vector<FrameSlot> slots_; // the window of frames in flight
    bool direct_ = false;
    FrameNumbers overLimit_, empty_, tooColourful_; // frames skipped
    std::optional<ScreenCanvas> canvas_;
    std::optional<AnimationOutput> animation_;
    std::unique_ptr<Sheet> sheet_;
};

} // namespace

bool convertFile(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                 FileConsole &console, AtomicFiles &parts, ConvertStats *stats) {
    return FileConversion(file, stem, settings, console, parts, stats).run();
}

} // namespace qxtool
