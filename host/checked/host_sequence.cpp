// The host sequence with its checks, on the plain driver. Every loop is
// bounded: a reader that never ends a frame or never hands out an end
// object is reported, not waited for.
#include "host_sequence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "gif_format.h"

namespace host {
namespace {

constexpr int32_t NO_ROW = -1;
// Object calls allowed beyond two per frame (image and frame change), twice
// over for a selection that starts the sequence again.
constexpr int64_t EXTRA_SEQUENCE_CALLS = 16;
constexpr int64_t OBJECT_CALLS_PER_FRAME = 4;
// Row buffers are filled with this before each call, to see what was written.
constexpr uint8_t UNWRITTEN = UNWRITTEN_ROW_BYTE;
constexpr int32_t PAD_MULTIPLE = 8;
constexpr int32_t MAX_FRAME_SIDE = 0xFFFF;
constexpr int32_t LAYOUT_INTERLACED = 2;
constexpr uint8_t PAD_WITH_ONES = 0xFF;
constexpr uint8_t PAD_WITH_ZEROS = 0x00;

int32_t paletteEntriesFor(int32_t bitsPerPixel) { return int32_t(1) << bitsPerPixel; }

// A row buffer of exactly the object's row length, so that the sanitizer
// sees any byte written past it.
struct RowBuffer {
    explicit RowBuffer(size_t bytes) : size(bytes), data(static_cast<uint8_t *>(std::malloc(bytes))) {}
    ~RowBuffer() { std::free(data); }
    RowBuffer(const RowBuffer &) = delete;
    RowBuffer &operator=(const RowBuffer &) = delete;
    void fill() {
        if (size > 0) std::memset(data, UNWRITTEN, size);
    }
    bool untouched() const {
        return std::all_of(data, data + size, [](uint8_t b) { return b == UNWRITTEN; });
    }
    size_t size;
    uint8_t *data;
};

enum class Pull { Ended, LimitReached, OutOfBudget, Broken };

// Rows of a frame in the order the row callback returns them: top to bottom
// or by the four interlace passes, then the pad rows.
std::vector<int32_t> rowOrder(int32_t frameHeight, bool interlaced, int32_t deliveredHeight) {
    static constexpr qxgif::InterlacePass PLAIN[] = {{0, 1}};
    const qxgif::InterlacePass *passes = interlaced ? qxgif::INTERLACE_PASSES : PLAIN;
    const size_t passCount = interlaced ? std::size(qxgif::INTERLACE_PASSES) : std::size(PLAIN);
    std::vector<int32_t> order;
    order.reserve(size_t(deliveredHeight));
    for (size_t p = 0; p < passCount; ++p)
        for (int64_t r = passes[p].firstRow; r < frameHeight; r += passes[p].step) order.push_back(int32_t(r));
    for (int32_t r = frameHeight; r < deliveredHeight; ++r) order.push_back(r);
    return order;
}

bool isBlack(const SrcPalette &palette, int entry) {
    return palette.entries[entry][0] == 0 && palette.entries[entry][1] == 0 && palette.entries[entry][2] == 0;
}

// What the rows of one image object must be.
struct ImageRows {
    explicit ImageRows(const SrcImageBody &b)
        : frameHeight(b.bottom - b.top), padColumns(b.width - (b.right - b.left)),
          // Pad pixels take index 1 when index 0 is black, else index 0.
          padFill(isBlack(*b.palette, 0) ? PAD_WITH_ONES : PAD_WITH_ZEROS),
          order(rowOrder(frameHeight, b.layout == LAYOUT_INTERLACED, b.height)) {}
    int32_t frameHeight;
    int32_t padColumns;
    uint8_t padFill;
    std::vector<int32_t> order;
    size_t next = 0;   // index in `order` of the row due
    int64_t calls = 0; // row calls made
};

class Sequence {
  public:
    Sequence(const HostChoices &choices, uint64_t budget)
        : choices_(choices), budget_(budget), driver_(keeper(), choices.reader) {}

    SequenceReport run(const uint8_t *gif, size_t size) {
        initMemoryStream(stream_, gif, size, choices_.streamFaults);
        initServices(services_, choices_.serviceFaults);
        DriverOptions options;
        options.padFlag = choices_.padFlag;
        options.viaHeaderWords = choices_.viaHeaderWords;
        report_.opened = driver_.start(&stream_.stream, &services_.services, options);
        if (report_.opened) {
            source_ = driver_.source();
            info_ = driver_.info();
            takeObjects();
            driver_.shutDown();
            const int finishes = choices_.streamFaults.noFinish ? 0 : 1;
            if (stream_.counters.finishCalls != finishes) fail("shut-down did not finish the stream once");
        }
        checkServicesClean();
        destroyServices(services_);
        return report_;
    }

  private:
    bool fail(const std::string &what) {
        if (report_.fault.empty()) report_.fault = what;
        return false;
    }

    // The driver keeps the last object until the next has been asked for,
    // then gives it back through here: an image object's callback must be
    // stale by then.
    ObjectKeeper keeper() {
        return ObjectKeeper{
            this, [](void *self, const SrcObject *object) { return static_cast<Sequence *>(self)->kindOf(object); },
            [](void *self, SrcObject *object) { static_cast<Sequence *>(self)->giveBack(object); }};
    }

    int32_t kindOf(const SrcObject *object) {
        const ObjectKeeper checked = checkedKeeper(services_);
        return checked.kindOf(checked.context, object);
    }

    void giveBack(SrcObject *object) {
        if (asking_ && objectKind(services_, object) == OBJ_IMAGE)
            checkStale(&object->body.image, "the row callback served an image object after the next object was asked for");
        releaseObject(services_, object);
    }

    SrcObject *nextObject() {
        ++report_.objects;
        asking_ = true;
        SrcObject *object = driver_.nextObject();
        asking_ = false;
        return object;
    }

    void takeObjects() {
        frameCount_ = info_.frameCount;
        if (frameCount_ < 1) {
            fail("a started source reports no frame");
            return;
        }
        const int64_t maxCalls = OBJECT_CALLS_PER_FRAME * int64_t(frameCount_) + EXTRA_SEQUENCE_CALLS;
        driver_.limitObjectCalls(maxCalls + 1); // one more to see the end object repeat
        bool sawNull = false;
        for (int64_t call = 0; call < maxCalls && report_.fault.empty(); ++call) {
            SrcObject *object = nextObject();
            const Expect expected = expect_;
            expect_ = Expect::Any;
            if (object == nullptr) {
                sawNull = true;
                continue;
            }
            const int32_t kind = driver_.kind();
            if (expected == Expect::Image && kind != OBJ_IMAGE) fail("no image object after a successful selection");
            if (expected == Expect::End && kind != OBJ_END)
                fail("an object other than the end after a failed selection");
            if (kind == OBJ_END) {
                checkEndRepeats();
                return;
            }
            if (kind == OBJ_FRAME) {
                takeFrameChange(object);
            } else if (kind == OBJ_IMAGE) {
                takeImage(object);
            } else {
                fail("an object of unknown kind");
                return;
            }
        }
        if (!sawNull && report_.fault.empty()) fail("no end object within the object calls a file of its frames needs");
    }

    // After the end object, every further call hands out another end object.
    void checkEndRepeats() {
        if (nextObject() == nullptr) return;
        if (driver_.kind() != OBJ_END) fail("an object after the end object");
    }

    void takeFrameChange(SrcObject *object) {
        const int32_t n = object->body.frame.frameNumber;
        if (n <= frameNumber_ || n > frameCount_) fail("a frame-change object out of sequence");
        frameNumber_ = n;
    }

    bool checkImageBody(const SrcImageBody &b) {
        if (b.source != source_ || b.readRow == nullptr) return fail("an image object without its source or callback");
        if (b.bitsPerPixel != 1 && b.bitsPerPixel != 4 && b.bitsPerPixel != 8)
            return fail("bits per pixel not 1, 4 or 8");
        const int64_t frameWidth = int64_t(b.right) - b.left;
        const int64_t frameHeight = int64_t(b.bottom) - b.top;
        if (frameWidth < 0 || frameWidth > MAX_FRAME_SIDE || frameHeight < 0 || frameHeight > MAX_FRAME_SIDE)
            return fail("frame edges out of range");
        if (b.width < frameWidth || b.width - frameWidth >= PAD_MULTIPLE || b.height < frameHeight ||
            b.height - frameHeight >= PAD_MULTIPLE)
            return fail("delivered size does not match the frame");
        if (int64_t(b.rowBytes) != (frameWidth * b.bitsPerPixel + 7) / 8)
            return fail("row length does not match the width");
        if (b.layout != 1 && b.layout != 2) return fail("layout not 1 or 2");
        if (!isLive(services_, b.palette, BlockKind::Palette) ||
            b.palette->count != paletteEntriesFor(b.bitsPerPixel))
            return fail("object palette missing or of the wrong size");
        return true;
    }

    void takeImage(SrcObject *object) {
        SrcImageBody *body = &object->body.image;
        const uint32_t image = images_++;
        if (!checkImageBody(*body)) return;
        if (choices_.lowerRowBytes && image == 0) checkLoweredRowBytes(body);
        ImageRows rows(*body);
        const bool selectHere = choices_.selectFrame != 0 && !selected_ && image == choices_.selectDuringImage;
        if (!selectHere) {
            finishRows(body, rows);
            return;
        }
        selected_ = true;
        const Pull before = pullRows(body, rows, choices_.rowsBeforeSelect);
        if (before == Pull::Broken || before == Pull::OutOfBudget) return;
        const int32_t n = choices_.selectFrame;
        const int32_t result = driver_.select(n);
        const bool inRange = n >= 1 && n <= frameCount_;
        if (!inRange) {
            if (result != 0) fail("a selection out of range succeeded");
            finishRows(body, rows);
            return;
        }
        // A selection that passes the range test ends the object's service.
        checkStale(body, "the row callback served on after a selection");
        if (result != 0) {
            frameNumber_ = n; // the frame-change objects go on from the selected frame
            expect_ = Expect::Image;
        } else {
            expect_ = Expect::End;
        }
    }

    // Pulls the rest of the rows; with all of them taken, every row must
    // have come in its order.
    void finishRows(SrcImageBody *body, ImageRows &rows) {
        if (pullRows(body, rows, INT64_MAX) != Pull::Ended) return;
        if (rows.next != rows.order.size()) fail("-1 before every row of the frame was delivered");
    }

    // Pulls up to `limit` rows, or until -1, a broken rule or the budget.
    Pull pullRows(SrcImageBody *body, ImageRows &rows, int64_t limit) {
        const SrcRowCallback readRow = body->readRow;
        RowBuffer row(size_t(body->rowBytes));
        const uint64_t cost = uint64_t(std::max(body->width, 1));
        const int64_t maxCalls = int64_t(body->height) + EXTRA_ROW_CALLS;
        for (int64_t pulled = 0; pulled < limit; ++pulled) {
            if (rows.calls >= maxCalls) {
                fail("the row callback never returned -1");
                return Pull::Broken;
            }
            if (budget_ < cost) return Pull::OutOfBudget;
            budget_ -= cost;
            ++report_.rowCalls;
            ++rows.calls;
            row.fill();
            const int32_t r = readRow(body, row.data);
            if (r == NO_ROW) {
                if (!row.untouched()) fail("the row callback wrote a row it did not return");
                return report_.fault.empty() ? Pull::Ended : Pull::Broken;
            }
            if (rows.next >= rows.order.size() || r != rows.order[rows.next]) {
                fail("a row out of its order (plain, interlace passes, then pad rows)");
                return Pull::Broken;
            }
            ++rows.next;
            if (!padsHold(rows, r, row)) {
                fail("pad rows or pad columns not in the pad colour");
                return Pull::Broken;
            }
        }
        return Pull::LimitReached;
    }

    // Pad rows are wholly the pad colour; the pad columns of every row are.
    static bool padsHold(const ImageRows &rows, int32_t r, const RowBuffer &row) {
        if (r >= rows.frameHeight &&
            !std::all_of(row.data, row.data + row.size, [&](uint8_t b) { return b == rows.padFill; }))
            return false;
        if (rows.padColumns == 0 || row.size == 0) return true;
        const uint8_t mask = uint8_t((1u << rows.padColumns) - 1);
        return (row.data[row.size - 1] & mask) == (rows.padFill & mask);
    }

    // A body whose row length the host lowered is refused: -1, nothing written.
    void checkLoweredRowBytes(SrcImageBody *body) {
        if (body->rowBytes == 0) return;
        body->rowBytes -= 1;
        RowBuffer row(size_t(body->rowBytes));
        row.fill();
        if (body->readRow(body, row.data) != NO_ROW || !row.untouched())
            fail("a row written past a lowered row length");
        body->rowBytes += 1;
    }

    // The callback of an object no longer served returns -1 and writes nothing.
    void checkStale(SrcImageBody *body, const char *what) {
        RowBuffer row(size_t(std::max(body->rowBytes, 0)));
        row.fill();
        if (body->readRow(body, row.data) != NO_ROW || !row.untouched()) fail(what);
    }

    void checkServicesClean() {
        if (clean(services_)) return;
        const size_t live = liveBlocks(services_);
        fail(live > 0 ? "blocks still live after shut-down: " + std::to_string(live)
                      : "a release of a block the reader did not hold, or through the wrong operation");
    }

    enum class Expect { Any, Image, End };

    const HostChoices choices_;
    uint64_t budget_;
    HostStream stream_;
    HostServices services_;
    Driver driver_;
    SrcInfo info_{};
    GIFsrcHeader *source_ = nullptr;
    SequenceReport report_;
    int32_t frameCount_ = 0;
    int32_t frameNumber_ = 1;
    uint32_t images_ = 0;
    bool selected_ = false;
    Expect expect_ = Expect::Any;
    bool asking_ = false; // the driver is asking for the next object
};

} // namespace

SequenceReport runHostSequence(const uint8_t *gif, size_t size, const HostChoices &choices, uint64_t pixelBudget) {
    Sequence sequence(choices, pixelBudget);
    return sequence.run(gif, size);
}

} // namespace host
