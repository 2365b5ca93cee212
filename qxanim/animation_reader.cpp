// Opening a file for the API, and its four calls.
#include "animation_reader.h"

#include <algorithm>
#include <new>

#include "coalesce_origin.h"
#include "frame_facts.h"
#include "frame_timing.h"
#include "screen_canvas.h"

namespace qxanim::detail {
namespace {

constexpr int RGBA_BYTES = 4;
constexpr int LAYER_BYTES = 1; // a decoded frame's index per pixel of the canvas

// With no default label, a compiler can warn when a new Refusal is left out of the switch. The
// return after it covers a value that matches no label.
Status statusOf(Refusal refusal) {
    switch (refusal) {
    case Refusal::None: return Status::ok;
    case Refusal::CannotRead: return Status::cannotOpen;
    case Refusal::OutOfMemory: return Status::tooLarge;
    case Refusal::NotGif:
    case Refusal::ColourTableCut:
    case Refusal::NoFrame: return Status::notGif;
    }
    return Status::notGif;
}

std::string sizeText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string framesText(int32_t count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

} // namespace

// A negative maxMemory counts as 0. No file is read here: that waits for start(), which can report
// a Status.
AnimationReader::AnimationReader(std::unique_ptr<InputStream> origin, const std::string &name, const Options &options)
    : name_(name), options_(options), origin_(std::move(origin)), budget_(std::max<int64_t>(options.maxMemory, 0)) {}

AnimationReader::~AnimationReader() = default;

std::unique_ptr<AnimationReader> AnimationReader::open(std::unique_ptr<InputStream> origin, const std::string &name,
                                                       const Options &options, Error &error) {
    std::unique_ptr<AnimationReader> reader(new AnimationReader(std::move(origin), name, options));
    // On failure the error is copied out before the reader, which owns it, is destroyed on return.
    if (reader->guarded([&] { return reader->start(); }) == Status::ok) return reader;
    error = reader->error_;
    return nullptr;
}

Status AnimationReader::start() {
    session_ = std::make_unique<GifSession>(*origin_, false);
    // A refused session leaves decoder_ and walk_ null. No call can meet them, since open() then
    // drops the reader.
    if (!session_->opened()) return fail(statusOf(session_->refusal()), session_->refusalReason());
    decoder_ = std::make_unique<FrameDecoder>(*session_, options_.checkCodes);
    // Must come before the two lines below, which both read through walkInput_.
    walkInput_.openSame(*origin_);
    file_ = walkFile(walkInput_, session_->repair());
    walk_ = std::make_unique<FrameWalk>(walkInput_, session_->repair());
    notes_.fromWalk(file_.facts, session_->repair());

    const Screen &stored = session_->screen();
    screen_.storedWidth = stored.width;
    screen_.storedHeight = stored.height;
    // Later canvas work uses the size in screen_.width and screen_.height, not the stored one,
    // which is kept apart for the caller.
    const CanvasSize canvas = canvasSize(stored.width, stored.height, file_.right, file_.bottom);
    screen_.width = int32_t(canvas.width);
    screen_.height = int32_t(canvas.height);
    if (screen_.width != stored.width || screen_.height != stored.height) {
        // Frames count from 1, so the 0 here ties the note to no frame.
        notes_.add(Note::Kind::warning, 0,
                   "the logical screen of " + sizeText(stored.width, stored.height) +
                       " pixels does not show every frame; frames are shown on " + sizeText(screen_.width, screen_.height) +
                       ", the frames' extent");
    }
    // This count is the upper bound checkNumber() holds every requested number to.
    screen_.frameCount = stored.frameCount;
    screen_.loopCount = file_.facts.loopCount;
    screen_.plays = playCount(file_.facts.loopCount);
    screen_.backgroundIndex = file_.facts.backgroundIndex;
    return Status::ok;
}

// Runs one API call: clears the last error, then turns whatever the call throws into a Status. The
// bad_alloc handler has to stand first, as the first handler that matches is the one taken.
template <class Call> Status AnimationReader::guarded(Call call) {
    error_ = Error{};
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return fail(Status::tooLarge, "out of memory");
    } catch (...) {
        return fail(Status::failed, "the call was ended by an exception");
    }
}

// Hands the status back so that callers can set the error and return in one statement.
Status AnimationReader::fail(Status status, const std::string &why) {
    error_.status = status;
    error_.text = name_ + ": " + why;
    return status;
}

// Valid numbers run from 1 to frameCount. Asking for 2 in a file of one frame gives "no frame 2 in
// 1 frame"; 0 and negative numbers fail the same way.
Status AnimationReader::checkNumber(int32_t number) {
    if (number >= 1 && number <= screen_.frameCount) return Status::ok;
    return fail(Status::noSuchFrame, "no frame " + std::to_string(number) + " in " + framesText(screen_.frameCount));
}

// stored() and rows() call this before they read any pixels, and use the size it fills in.
Status AnimationReader::select(int32_t number, FrameInfo &frame) {
    std::string fault;
    return decoder_->select(number, frame, fault) ? Status::ok : fail(Status::failed, fault);
}

// Returns a copy, because the walk's pointer may not outlast its next move. No block gives
// nullopt.
std::optional<BlockFrame> AnimationReader::blockOf(int32_t number) {
    const BlockFrame *block = walk_->at(number);
    return block != nullptr ? std::optional<BlockFrame>(*block) : std::nullopt;
}

FrameControl AnimationReader::controlOf(const DecodedFrame &decoded) const {
    return decoded.block ? decoded.block->control : FrameControl{};
}

// --- info, stored, rows -------------------------------------------------------

Status AnimationReader::info(int32_t number, qxanim::FrameInfo &frame) {
    return guarded([&] {
        const Status s = checkNumber(number);
        if (s != Status::ok) return s;
        // The walk and the descriptor, not the reader: a row function may ask.
        const BlockFrame *block = walk_->at(number);
        // With a block at hand the decoder is left alone, so a rows() in progress keeps its place.
        // Only a frame the walk lacks is selected through the decoder.
        if (block != nullptr) {
            frame = frameFacts(number, *block);
            return Status::ok;
        }
        // Filled apart from the caller's `frame`, which is therefore untouched when select()
        // fails.
        FrameInfo f;
        const Status selected = select(number, f);
        if (selected == Status::ok) frame = frameFacts(f, nullptr);
        return selected;
    });
}

// Replacing the object ends the pointers handed out from it, and reserving 0 bytes gives its share
// of the budget back. The reason string is required by reserve() but not read.
void AnimationReader::release(Held what) {
    std::string unused;
    if (what == Held::stored) storedLayer_ = FrameLayer{};
    if (what == Held::indexed) indexed_ = IndexedScreen{};
    budget_.reserve(what, 0, "", unused);
}

Status AnimationReader::stored(int32_t number, StoredFrame &frame) {
    return guarded([&] {
        // Only the indexes go at this point. A wrong number or a failed select() returns before
        // storedLayer_ is released, so the frame handed out by the last stored() survives such a
        // call.
        release(Held::indexed);
        FrameInfo f;
        Status s = checkNumber(number);
        if (s == Status::ok) s = select(number, f);
        if (s != Status::ok) return s;
        std::string why;
        const std::string purpose = "frame " + std::to_string(number) + " of " + sizeText(f.width, f.height) + " pixels";
        release(Held::stored);
        // The previous frame was released just above, so the two need not fit the budget together.
        // The cast keeps the product in 64 bits: 65535 x 65535 is 4294836225, more than an int32_t
        // holds.
        if (!budget_.reserve(Held::stored, int64_t(f.width) * f.height, purpose, why))
            return fail(Status::tooLarge, why + "; rows() reads it row by row");
        // The layer reaches to the frame's right and bottom edges: a frame 20 wide at left 10
        // needs a layer 30 wide.
        storedLayer_.make(f, f.left + f.width, f.top + f.height); // the frame whole, wherever it lies
        // The pointer is enough here, unlike in rows(): no caller's function runs before its last
        // use below.
        const BlockFrame *block = walk_->at(number);
        const std::string damage = decoder_->pull(f, block, storedLayer_);
        // A fault ends the call before `frame` is written or a note is made. Damage does not: the
        // frame is handed out with the damage described and the status is ok.
        const std::string fault = decoder_->fault();
        if (!fault.empty()) return fail(Status::failed, fault);
        notes_.frameDamage(number, damage);
        frame.info = frameFacts(f, block);
        // This and the palette point into storedLayer_, so they end when it is released. A layer
        // without rows gives null.
        frame.indexes = storedLayer_.height() > 0 ? storedLayer_.indexes(0) : nullptr;
        frame.palette = storedLayer_.frame().palette.data();
        // The palette is a flat run of bytes, three to a colour, so 768 bytes are 256 entries.
        frame.paletteEntries = int(storedLayer_.frame().palette.size() / 3);
        frame.damage = damage;
        return Status::ok;
    });
}

Status AnimationReader::rows(int32_t number, const RowFunction &row) {
    return guarded([&] {
        // Both go before the number is even checked, so pointers from stored() end here whatever
        // the outcome. It also returns their bytes to the budget before freeFor() is asked below.
        release(Held::stored);
        release(Held::indexed);
        FrameInfo f;
        Status s = checkNumber(number);
        if (s == Status::ok) s = select(number, f);
        if (s != Status::ok) return s;
        // A copy: the row function may move the walk, asking info().
        const std::optional<BlockFrame> block = blockOf(number);
        const BlockFrame *record = block ? &*block : nullptr;
        // The smaller of the fixed cap and what the budget has left, so neither limit is passed.
        const int64_t holdable = std::min(MAX_HELD_INTERLACED_BYTES, budget_.freeFor(Held::rows));
        // Faults come from two places, the handing out of rows and the decoder, and both are
        // checked before damage is judged. A row function that stops early is no failure: the call
        // still returns ok.
        const RowsOutcome outcome = handRows(*session_, interlaced_, f, record, holdable, row);
        if (!outcome.fault.empty()) return fail(Status::failed, outcome.fault);
        const std::string fault = decoder_->fault();
        if (!fault.empty()) return fail(Status::failed, fault);
        // A frame left before its end is not judged: its rows were not all seen.
        if (!outcome.stopped) notes_.frameDamage(number, decoder_->damage(f, record, outcome.report));
        return Status::ok;
    });
}

// --- shown ------------------------------------------------------------------

Status AnimationReader::shown(int32_t number, ShownFrame &frame, const ShowOptions &show) {
    return guarded([&] {
        // What the last stored() or shown() handed out is let go: its
        // pointers last until this call.
        release(Held::stored);
        release(Held::indexed);
        // Each step runs only if the one before it succeeded: drawTo() needs the canvas that
        // makeScreen() makes.
        Status s = checkNumber(number);
        if (s == Status::ok) s = makeScreen();
        if (s == Status::ok) s = drawTo(number);
        if (s != Status::ok) return s;
        const ScreenCanvas &canvas = coalesced_->canvas();
        frame.info = shownFacts_;
        frame.width = canvas.width();
        frame.height = canvas.height();
        frame.damage = shownDamage_;
        frame.format = PixelFormat::rgba;
        // Points into the coalesced canvas itself, not a copy, so a later shown() draws over these
        // pixels.
        frame.pixels = canvas.height() > 0 ? canvas.row(0) : nullptr;
        // In bytes, not pixels: a canvas 320 wide has a stride of 1280.
        frame.stride = size_t(canvas.width()) * RGBA_BYTES;
        frame.palette = nullptr;
        frame.paletteEntries = 0;
        // The RGBA fields are complete by now, so the indexed form only replaces them once make()
        // has succeeded.
        if (!show.indexed) return Status::ok;
        std::string why;
        const int64_t bytes = int64_t(canvas.width()) * canvas.height();
        if (!budget_.reserve(Held::indexed, bytes, "the screen as indexes", why)) return fail(Status::tooLarge, why);
        if (!indexed_.make(canvas)) return Status::ok; // more than 256 colours: RGBA it stays
        frame.format = PixelFormat::indexed;
        frame.pixels = canvas.height() > 0 ? indexed_.indexes() : nullptr;
        frame.stride = size_t(canvas.width());
        frame.palette = indexed_.palette();
        frame.paletteEntries = indexed_.entries();
        return Status::ok;
    });
}

Status AnimationReader::makeScreen() {
    // The canvas is made once and kept, which is what lets a later shown() go on from the frame
    // already drawn.
    if (coalesced_) return Status::ok;
    const int64_t width = screen_.width, height = screen_.height;
    // Zero or a negative number of threads means one: decoding on the caller's thread, with no
    // read-ahead.
    const int threads = std::max(options_.threads, 1);
    // The canvas, its copy when a frame restores the screen before it, the
    // caller's decoded frame and one in flight per read-ahead thread.
    const int64_t layers = 1 + (threads > 1 ? threads : 0);
    // A 100 x 100 canvas on one thread, with no frame that restores, takes 10000 * (4 + 1) = 50000
    // bytes. With restoring and 4 threads it takes 10000 * (8 + 5) = 130000.
    const int64_t bytes = width * height * (RGBA_BYTES * (file_.restores ? 2 : 1) + LAYER_BYTES * layers);
    std::string why;
    const std::string purpose = "the coalesced screen of " + sizeText(width, height) + " pixels" +
                                (threads > 1 ? " on " + std::to_string(threads) + " threads" : "");
    // Reserved before anything is allocated. On failure coalesced_ stays empty, so the next
    // shown() tries again.
    if (!budget_.reserve(Held::screen, bytes, purpose, why)) return fail(Status::tooLarge, why);
    coalesced_.emplace(screen_.width, screen_.height);
    if (threads > 1) {
        // The read-ahead gets its blocks through blockOf(), as copies, so a later move of the walk
        // does not change one already given.
        ahead_ = std::make_unique<ReadAhead>(*session_, threads, options_.checkCodes, screen_.width, screen_.height,
                                             [this](int32_t n) { return blockOf(n); });
    }
    return Status::ok;
}

int32_t AnimationReader::freshStart(int32_t after, int32_t number) {
    // With frame 4 on the screen and 5 wanted, `after` is 5 and the search ends here, so playing
    // in order never pays for it. With 9 wanted, candidates from 9 down to 6 are tried.
    if (after >= number) return 0; // the next frame: nothing to start again from
    const int32_t width = screen_.width, height = screen_.height;
    // The walk names the latest frames that may paint the whole screen, as
    // qxgif's --coalesce takes them; only their pixels tell whether one did.
    GifBlockWalk walk(walkInput_, session_->repair(), BlockTexts::Drop);
    for (const StartCandidate &c : startCandidates(walk, width, height, number)) {
        // Candidates come latest first, so the first one at or before `after` ends the search.
        if (c.number <= after) break;
        // Decoded into own_ and left there on success: drawTo() draws it from there without
        // decoding it again.
        decoder_->decode(c.number, c.block, width, height, own_);
        if (!own_.fault.empty()) return c.number; // drawn, and failed, as any frame
        // The pixels decide, with the frame's transparent index taken into account, because a
        // frame may cover the whole area and still let the old screen show through.
        if (paintsWholeScreen(own_.layer, controlOf(own_).transparent, width, height)) return c.number;
    }
    return 0;
}

Status AnimationReader::drawTo(int32_t number) {
    const int32_t drawn = coalesced_->drawn();
    // The same frame asked for again is not drawn again: the canvas, shownFacts_ and shownDamage_
    // still describe it.
    if (drawn == number) return Status::ok;
    // False for an empty screen and for a step back. From frame 8 to frame 3 the search covers all
    // candidates up to 3, and without a hit drawing begins at frame 1.
    const bool onward = drawn > 0 && drawn < number;
    // Going on from the frame shown costs a decode a frame; a later frame
    // that paints the whole screen costs fewer.
    const int32_t fresh = freshStart(onward ? drawn + 1 : 0, number);
    // own_ has to be drawn before drawFrom() runs, since that may decode the next frame into it.
    // When `fresh` is `number` itself, drawFrom() has no frame left to draw and at most starts the
    // read-ahead.
    if (fresh > 0) {
        coalesced_->clear();
        const Status s = drawDecoded(fresh, own_, number);
        return s == Status::ok ? drawFrom(fresh + 1, number) : s;
    }
    if (onward) return drawFrom(drawn + 1, number);
    coalesced_->clear();
    return drawFrom(1, number);
}

// Draws frames `first` to `number` in order, as each is laid over the screen the earlier ones
// left. The range may be empty.
Status AnimationReader::drawFrom(int32_t first, int32_t number) {
    for (int32_t k = first; k <= number; ++k) {
        if (!ahead_) {
            decoder_->decode(k, blockOf(k), screen_.width, screen_.height, own_);
            const Status s = drawDecoded(k, own_, number);
            if (s != Status::ok) return s;
            continue;
        }
        // The read-ahead is restarted only when frame k is not the one it will deliver next, as
        // after a jump; in sequence its decoded frames are used as they come.
        if (!ahead_->next(k)) ahead_->start(k, screen_.frameCount);
        const Status s = drawDecoded(k, ahead_->take(), number);
        // Comes before the status is looked at, so the frame is given back even when drawing it
        // failed. drawDecoded() has by then copied the facts and damage it keeps.
        ahead_->giveBack();
        if (s != Status::ok) return s;
    }
    // The frames after it are decoded ahead, while the caller looks at it.
    if (ahead_ && number < screen_.frameCount && !ahead_->next(number + 1)) ahead_->start(number + 1, screen_.frameCount);
    return Status::ok;
}

Status AnimationReader::drawDecoded(int32_t number, const DecodedFrame &decoded, int32_t shown) {
    // Clearing the screen makes the next shown() start afresh instead of going on from a frame
    // that was never drawn.
    if (!decoded.fault.empty()) {
        coalesced_->clear(); // what it shows is no frame's screen
        return fail(Status::failed, decoded.fault);
    }
    coalesced_->draw(number, decoded.frame, decoded.layer, controlOf(decoded));
    // Noted for every frame drawn on the way, not just the one asked for, since damage in an
    // earlier frame can remain visible in a later screen.
    notes_.frameDamage(number, decoded.damage);
    // When frames 1 to 5 are drawn to show 5, the facts and damage are kept for 5 alone.
    if (number != shown) return Status::ok;
    shownFacts_ = frameFacts(decoded.frame, decoded.blockOrNull());
    shownDamage_ = decoded.damage;
    return Status::ok;
}

} // namespace qxanim::detail
