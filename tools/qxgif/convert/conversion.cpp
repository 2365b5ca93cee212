// One file through a pipeline: the steps every output kind shares.
#include "conversion.h"

#include <algorithm>

namespace qxtool {
namespace {

// Items in the window per thread: one being decoded, one waiting its turn.
constexpr size_t WINDOW_PER_THREAD = 2;
// Pad columns a padded two-colour frame may have beyond its own width.
constexpr int32_t MAX_PAD_COLUMNS = 7;

} // namespace

// The file, stem, settings, console and parts are kept as references, so they must outlive the
// conversion; stats may be null.
Conversion::Conversion(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                       FileConsole &console, AtomicFiles &parts, ConvertStats *stats)
    : file_(file), stem_(stem), settings_(settings), console_(console), parts_(parts), stats_(stats),
      inputs_(file, settings.pad, settings.threads) {}

// Failures come in two kinds here. Those that return at once leave nothing to convert; those that
// only call fail() turn the final result false while the frames that can be read are still
// converted.
bool Conversion::run() {
    GifSession &session = inputs_.first();
    if (!session.opened()) return fail(session.refusalReason());
    // The file's facts, and what the canvas and the sheet need of its
    // frames, from one walk of its blocks.
    walked_ = walkFile(session.input(), session.repair());
    const GifBlocks &facts = walked_.facts;
    if (!facts.problem.empty()) fail(facts.problem);
    if (!facts.warning.empty()) console_.message(file_ + ": " + facts.warning);
    screen_ = session.screen();
    plan_.choose(chooseFrames(settings_.frames, screen_.frameCount));
    const FrameChoice &choice = plan_.choice();
    if (!choice.absent.empty()) fail(absentFramesText(choice.absent, screen_.frameCount));
    // Must come before the sheet and the window are sized: ScreenPipeline answers largestFrame()
    // and window() from the canvas that its prepare() makes.
    if (!prepare()) return false;
    if (settings_.sheet) {
        int64_t width = 0, height = 0;
        largestFrame(width, height);
        std::string why;
        if (!sheet_.make(choice.count(), width, height, settings_.cell, why)) fail(why);
    }

    // Sized once, before any worker starts, and the same size goes to runPipeline. Items in flight
    // therefore never share a slot, and references into the vector stay valid.
    slots_.resize(window(inputs_.count()));
    const size_t items = plan_.items();
    const PipelineOutcome outcome = runPipeline(*this, items, inputs_.count(), slots_.size());
    // A Stop ends the file here: no skip lines, no finishFile() and no sheet.
    if (outcome.stopped) return false;
    for (const std::string &line : skips_.lines(settings_.maxFramePixels)) fail(line);
    const std::string fault = inputs_.fault();
    if (!fault.empty()) return fail(fault);
    // Fewer items finish only when a decode returned EndHere. If item 7 of 10 does, items 0 to 6
    // are finished and the line says 7 of 10; finishFile() and the sheet still follow.
    if (outcome.finished < items) {
        fail("only " + std::to_string(outcome.finished) + " of " + countOf(items, "frame", "frames") + " could be read");
    }
    finishFile();
    if (sheet_) writeSheet();
    return ok_;
}

size_t Conversion::window(size_t threads) { return WINDOW_PER_THREAD * threads; }

// The frames' sizes in the file, as the reader delivers them.
void Conversion::largestFrame(int64_t &width, int64_t &height) const {
    width = screen_.width;
    height = screen_.height;
    if (walked_.frames > 0) {
        const int64_t pad = settings_.pad ? MAX_PAD_COLUMNS : 0;
        width = std::max<int64_t>(1, walked_.widest + pad);
        height = std::max<int64_t>(1, walked_.tallest + pad);
    }
}

// Called for one item at a time in item order, so messages appear in frame order and the skip
// report and sheet are not touched by two finishes at once. A frame's problem makes the result
// false but still returns Go, so later frames go on.
StepResult Conversion::finish(size_t item) {
    FrameSlot &slot = slotOf(item);
    if (slot.skip != Skip::None) {
        skips_.add(slot.skip, slot.frame.number);
    } else {
        for (const std::string &w : slot.warnings) console_.message(file_ + ": " + w);
        if (!slot.problem.empty()) fail(slot.problem);
        // The cell follows the frame's place among the chosen frames, not its number in the file.
        if (sheet_ && slot.thumbnail) sheet_.place(plan_.choice().indexOf(slot.frame.number), *slot.thumbnail);
    }
    console_.frameDone();
    return StepResult::Go;
}

// Always returns false, so a caller can report and leave in one statement. Workers call it too,
// which is why ok_ is atomic.
bool Conversion::fail(const std::string &why) {
    console_.message(file_ + ": " + why);
    ok_ = false;
    return false;
}

// Needs slot.frame already filled by selectFrame, since its number leads to the block record. The
// layer, screen and paintsAll keep their old values; a pipeline that uses them must set them
// itself.
void Conversion::startFrame(FrameSlot &slot, size_t worker) {
    countDecoded();
    slot.block = inputs_.walkTo(worker, slot.frame.number);
    slot.skip = Skip::None;
    slot.report = RowReport{};
    slot.problem.clear();
    slot.warnings.clear();
    slot.thumbnail.reset();
}

void Conversion::countDecoded() {
    if (stats_ != nullptr) ++stats_->framesDecoded;
}

std::string Conversion::frameFile(int32_t frameNumber) const {
    return framePath(settings_.outDir, settings_.names, stem_, frameNumber, screen_.frameCount);
}

bool Conversion::cannotWrite(const std::string &path, const PngWriter &png) {
    return fail("cannot write " + path + ": " + png.error());
}

// Kept in the slot rather than printed, because this may run on any worker; finish() prints them
// in frame order.
void Conversion::keepWarnings(FrameSlot &slot, const std::string &path, const PngWriter &png) {
    for (const std::string &w : png.warnings()) slot.warnings.push_back(path + ": PNG warning: " + w);
}

std::string Conversion::frameDataProblem(size_t worker, const FrameSlot &slot) {
    return inputs_.dataProblem(worker, slot.frame, slot.blockOf(), slot.report);
}

void Conversion::writeSheet() {
    const std::string path = sheetPath(settings_.outDir, stem_);
    std::string why;
    std::vector<std::string> warnings;
    if (!sheet_.write(path, settings_.compression, parts_, why, warnings)) {
        fail("cannot write " + path + ": " + why);
        return;
    }
    for (const std::string &w : warnings) console_.message(file_ + ": " + path + ": PNG warning: " + w);
}

} // namespace qxtool
