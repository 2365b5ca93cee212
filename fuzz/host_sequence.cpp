// The host sequence with its checks. Every loop is bounded: a reader that
// never ends a frame or never hands out an end object is reported, not
// waited for.
#include "host_sequence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {
namespace {

// The only negative value a row callback may return; pullRows reports any other as a fault.
constexpr int32_t NO_ROW = -1;
// Row calls allowed past a frame's delivered rows before it counts as a hang.
constexpr int64_t EXTRA_ROW_CALLS = 16;
// Object calls allowed beyond two per frame (image and frame change), twice
// over for a selection that starts the sequence again.
constexpr int64_t EXTRA_OBJECT_CALLS = 16;
// Three frames allow 4 * 3 + 16 = 28 object calls.
constexpr int64_t OBJECT_CALLS_PER_FRAME = 4;
// Row buffers are filled with this before each call, to see what was written.
constexpr uint8_t UNWRITTEN = 0xCD;
// Delivered sides may exceed the frame's by up to 7, one less than this.
constexpr int32_t PAD_MULTIPLE = 8;
constexpr int32_t MAX_FRAME_SIDE = 0xFFFF;

// Bit depths 1, 4 and 8 give 2, 16 and 256 entries.
int32_t paletteEntriesFor(int32_t bitsPerPixel) { return int32_t(1) << bitsPerPixel; }

// A row buffer of exactly the object's row length, so that the sanitizer
// sees any byte written past it.
struct RowBuffer {
    explicit RowBuffer(size_t bytes) : size(bytes), data(static_cast<uint8_t *>(std::malloc(bytes))) {}
    ~RowBuffer() { std::free(data); }
    // The buffer is owned through a raw pointer; a copy would free it twice.
    RowBuffer(const RowBuffer &) = delete;
    RowBuffer &operator=(const RowBuffer &) = delete;
    void fill() {
        // For 0 bytes malloc may return null, which memset must not be given.
        if (size > 0) std::memset(data, UNWRITTEN, size);
    }
    // True for an empty buffer. A write of the fill value itself goes unnoticed.
    bool untouched() const {
        return std::all_of(data, data + size, [](uint8_t b) { return b == UNWRITTEN; });
    }
    size_t size;
    uint8_t *data;
};

// How pullRows stopped: at -1, at the caller's limit, with the budget spent (no fault, but the
// frame is not judged), or with a fault recorded.
enum class Pull { Ended, LimitReached, OutOfBudget, Broken };

// One run over one input. The object loop, the selection and the row checks share the members
// below, so an instance serves a single run.
class Sequence {
  public:
    Sequence(const HostChoices &choices, uint64_t budget) : choices_(choices), budget_(budget) {}

    SequenceReport run(const uint8_t *gif, size_t size) {
        host::initMemoryStream(stream_, gif, size, choices_.streamFaults);
        host::initServices(services_, choices_.serviceFaults);
        std::memset(&info_, 0, sizeof info_);
        info_.padFlag = choices_.padFlag;
        info_.services = &services_.services;

        source_ = startSrcGIF(&stream_.stream, &info_);
        report_.opened = source_ != nullptr;
        if (source_ != nullptr) {
            takeObjects();
            // takeObjects can stop with an image still held; unreleased, it would count as a
            // leaked block below.
            releaseHeld();
            if (choices_.viaHeaderWords) {
                source_->shutDown(source_);
            } else {
                shutDownGIFsrc(source_);
            }
            if (stream_.counters.finishCalls != 1) fail("shut-down did not finish the stream once");
        }
        // Outside the branch on purpose: a refused start must leave no blocks either. It has to
        // follow shut-down and precede destroyServices.
        checkServicesClean();
        host::destroyServices(services_);
        return report_;
    }

  private:
    // Keeps the first fault only, since later ones may just follow from it. The false return lets
    // a check end with `return fail(...)`.
    bool fail(const std::string &what) {
        if (report_.fault.empty()) report_.fault = what;
        return false;
    }

    // The held image is tested after the new request, because that request is what must end its
    // service.
    SrcObject *nextObject() {
        ++report_.objects;
        SrcObject *object = choices_.viaHeaderWords ? source_->getObject(source_) : getGIFobject(source_);
        checkHeldIsStale();
        return object;
    }

    void takeObjects() {
        frameCount_ = info_.frameCount;
        if (frameCount_ < 1) {
            fail("a started source reports no frame");
            return;
        }
        const int64_t maxCalls = OBJECT_CALLS_PER_FRAME * int64_t(frameCount_) + EXTRA_OBJECT_CALLS;
        bool sawNull = false;
        for (int64_t call = 0; call < maxCalls && report_.fault.empty(); ++call) {
            SrcObject *object = nextObject();
            // An expectation set by takeImage holds for exactly the next call, even if that call
            // returns null.
            const Expect expected = expect_;
            expect_ = Expect::Any;
            // Null is no fault, as a service may have been told to fail. The loop asks again, and
            // a run that saw a null is excused from reaching an end object.
            if (object == nullptr) {
                sawNull = true;
                continue;
            }
            const int32_t kind = host::objectKind(services_, object);
            if (expected == Expect::Image && kind != OBJ_IMAGE) fail("no image object after a successful selection");
            if (expected == Expect::End && kind != OBJ_END)
                fail("an object other than the end after a failed selection");
            if (kind == OBJ_END) {
                host::releaseObject(services_, object);
                checkEndRepeats();
                return;
            }
            if (kind == OBJ_FRAME) {
                takeFrameChange(object);
                host::releaseObject(services_, object);
            } else if (kind == OBJ_IMAGE) {
                takeImage(object);
                held_ = object; // released once the next object has been asked for
            } else {
                fail("an object of unknown kind");
                return;
            }
        }
        if (!sawNull && report_.fault.empty()) fail("no end object within the object calls a file of its frames needs");
    }

    // After the end object, every further call hands out another end object.
    void checkEndRepeats() {
        SrcObject *again = nextObject();
        if (again == nullptr) return;
        if (host::objectKind(services_, again) != OBJ_END) fail("an object after the end object");
        host::releaseObject(services_, again);
    }

    void takeFrameChange(SrcObject *object) {
        const int32_t n = object->body.frame.frameNumber;
        // Numbers must rise but may skip. frameNumber_ starts at 1, so the first accepted change
        // is to frame 2 or later.
        if (n <= frameNumber_ || n > frameCount_) fail("a frame-change object out of sequence");
        frameNumber_ = n;
    }

    // Checks the fields that the later steps rely on: `seen` is sized by the height and the row
    // buffer by rowBytes.
    bool checkImageBody(const SrcImageBody &b) {
        if (b.source != source_ || b.readRow == nullptr) return fail("an image object without its source or callback");
        if (b.bitsPerPixel != 1 && b.bitsPerPixel != 4 && b.bitsPerPixel != 8)
            return fail("bits per pixel not 1, 4 or 8");
        // Widened first, so that extreme 32-bit edges cannot overflow the subtraction.
        const int64_t frameWidth = int64_t(b.right) - b.left;
        const int64_t frameHeight = int64_t(b.bottom) - b.top;
        if (frameWidth < 0 || frameWidth > MAX_FRAME_SIDE || frameHeight < 0 || frameHeight > MAX_FRAME_SIDE)
            return fail("frame edges out of range");
        if (b.width < frameWidth || b.width - frameWidth >= PAD_MULTIPLE || b.height < frameHeight ||
            b.height - frameHeight >= PAD_MULTIPLE)
            return fail("delivered size does not match the frame");
        // Computed from the frame's width, not the padded one: 10 pixels take 2 bytes at 1 bit, 5
        // at 4 bits and 10 at 8 bits.
        if (int64_t(b.rowBytes) != (frameWidth * b.bitsPerPixel + 7) / 8)
            return fail("row length does not match the width");
        if (b.layout != 1 && b.layout != 2) return fail("layout not 1 or 2");
        // isLive comes first, so count is read only from a palette the services still hold.
        if (!host::isLive(services_, b.palette, host::BlockKind::Palette) ||
            b.palette->count != paletteEntriesFor(b.bitsPerPixel))
            return fail("object palette missing or of the wrong size");
        return true;
    }

    void takeImage(SrcObject *object) {
        SrcImageBody *body = &object->body.image;
        // Numbered from 0 and counted before the checks, to match selectDuringImage.
        const uint32_t image = images_++;
        rowCallsThisImage_ = 0;
        if (!checkImageBody(*body)) return;
        std::vector<uint8_t> seen(size_t(body->height), 0);
        // At most one selection a run; selectFrame 0 asks for none.
        const bool selectHere = choices_.selectFrame != 0 && !selected_ && image == choices_.selectDuringImage;
        if (!selectHere) {
            finishRows(body, seen, INT64_MAX);
            return;
        }
        selected_ = true;
        const Pull before = pullRows(body, seen, choices_.rowsBeforeSelect);
        // Both a reached limit and an ended frame go on to the selection, so selecting after the
        // last row is tried too.
        if (before == Pull::Broken || before == Pull::OutOfBudget) return;
        const int32_t n = choices_.selectFrame;
        const int32_t result = source_->selectFrame(source_, n);
        const bool inRange = n >= 1 && n <= frameCount_;
        // A refused number must leave the image in service, so the remaining rows are pulled into
        // the same `seen`.
        if (!inRange) {
            if (result != 0) fail("a selection out of range succeeded");
            finishRows(body, seen, INT64_MAX);
            return;
        }
        // A selection that passes the range test ends the object's service.
        checkStale(body, "the row callback served on after a selection");
        if (result != 0) {
            frameNumber_ = n; // the frame-change objects go on from the selected frame
            expect_ = Expect::Image;
        } else {
            // An in-range selection that fails must be followed by the end object, not by another
            // image.
            expect_ = Expect::End;
        }
    }

    // Pulls the rest of the rows; with all of them taken, every row of the
    // frame must have come exactly once.
    void finishRows(SrcImageBody *body, std::vector<uint8_t> &seen, int64_t limit) {
        // A spent budget leaves the frame incomplete through no fault of the reader, so missing
        // rows count only after -1.
        if (pullRows(body, seen, limit) != Pull::Ended) return;
        if (std::find(seen.begin(), seen.end(), 0) != seen.end()) fail("a row of the frame was never delivered");
    }

    // Pulls up to `limit` rows, or until -1, a broken rule or the budget.
    Pull pullRows(SrcImageBody *body, std::vector<uint8_t> &seen, int64_t limit) {
        const SrcRowCallback readRow = body->readRow;
        RowBuffer row(size_t(body->rowBytes));
        // At least 1, so that frames of width 0 use up budget too.
        const uint64_t cost = uint64_t(std::max(body->width, 1));
        const int64_t maxCalls = int64_t(body->height) + EXTRA_ROW_CALLS;
        for (int64_t pulled = 0; pulled < limit; ++pulled) {
            // Counted per image, not per call of pullRows, so rows taken before a refused
            // selection count as well: a height of 10 allows 26 calls.
            if (rowCallsThisImage_ >= maxCalls) {
                fail("the row callback never returned -1");
                return Pull::Broken;
            }
            if (budget_ < cost) return Pull::OutOfBudget;
            budget_ -= cost;
            ++report_.rowCalls;
            ++rowCallsThisImage_;
            row.fill();
            const int32_t r = readRow(body, row.data);
            // Tested before the range check, which would reject -1. The call that ends the frame
            // must leave the buffer as filled.
            if (r == NO_ROW) {
                if (!row.untouched()) fail("the row callback wrote a row it did not return");
                return report_.fault.empty() ? Pull::Ended : Pull::Broken;
            }
            if (r < 0 || r >= body->height) {
                fail("a row number outside the delivered rows");
                return Pull::Broken;
            }
            if (seen[size_t(r)] != 0) {
                fail("a row delivered twice");
                return Pull::Broken;
            }
            seen[size_t(r)] = 1;
        }
        return Pull::LimitReached;
    }

    // The callback of an object no longer served returns -1 and writes nothing.
    void checkStale(SrcImageBody *body, const char *what) {
        RowBuffer row(size_t(std::max(body->rowBytes, 0)));
        row.fill();
        if (body->readRow(body, row.data) != NO_ROW || !row.untouched()) fail(what);
    }

    // Releases the object only after the test, since the callback is still called with its body.
    void checkHeldIsStale() {
        if (held_ == nullptr) return;
        checkStale(&held_->body.image, "the row callback served an image object after the next object was asked for");
        releaseHeld();
    }

    void releaseHeld() {
        if (held_ == nullptr) return;
        host::releaseObject(services_, held_);
        held_ = nullptr;
    }

    void checkServicesClean() {
        // Live blocks mean a leak; an unclean state without any means a wrong release, hence the
        // two messages.
        if (host::clean(services_)) return;
        const size_t live = host::liveBlocks(services_);
        fail(live > 0 ? "blocks still live after shut-down: " + std::to_string(live)
                      : "a release of a block the reader did not hold, or through the wrong operation");
    }

    enum class Expect { Any, Image, End };

    const HostChoices choices_;
    // Shared by all images of the run, and charged by width for each row call.
    uint64_t budget_;
    host::HostStream stream_;
    host::HostServices services_;
    SrcInfo info_{};
    GIFsrcHeader *source_ = nullptr;
    SequenceReport report_;
    int32_t frameCount_ = 0;
    int32_t frameNumber_ = 1;
    uint32_t images_ = 0;
    bool selected_ = false;
    Expect expect_ = Expect::Any;
    SrcObject *held_ = nullptr;
    int64_t rowCallsThisImage_ = 0;
};

} // namespace

// A fresh Sequence for each call, so no state passes from one input to the next.
SequenceReport runHostSequence(const uint8_t *gif, size_t size, const HostChoices &choices, uint64_t pixelBudget) {
    Sequence sequence(choices, pixelBudget);
    return sequence.run(gif, size);
}

} // namespace fuzz
