// What an Animation is made of, and what each of its calls does: one
// reader session over the file for the caller's thread, a walk of its
// blocks beside it, the coalesced screen with its read-ahead threads, and
// the frame or rows handed out last.
#ifndef QXANIM_ANIMATION_READER_H
#define QXANIM_ANIMATION_READER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caller_rows.h"
#include "coalesced_screen.h"
#include "file_notes.h"
#include "frame_decode.h"
#include "frame_walk.h"
#include "indexed_screen.h"
#include "input_stream.h"
#include "interlaced_rows.h"
#include "memory_budget.h"
#include "qxanim/qxanim.h"
#include "read_ahead.h"

namespace qxanim::detail {

class AnimationReader {
public:
    // Over the bytes `origin` opened, under `name` in every message; null
    // with `error` when the reader refuses them.
    static std::unique_ptr<AnimationReader> open(std::unique_ptr<InputStream> origin, const std::string &name,
                                                 const Options &options, Error &error);
    ~AnimationReader();

    const qxanim::Screen &screen() const { return screen_; }
    const Error &error() const { return error_; }
    const std::vector<Note> &notes() const { return notes_.all(); }

    // The calls, each with error() cleared first and set on a failure;
    // nothing they call throws past them.
    Status info(int32_t number, qxanim::FrameInfo &frame);
    Status stored(int32_t number, StoredFrame &frame);
    Status shown(int32_t number, ShownFrame &frame, const ShowOptions &show);
    Status rows(int32_t number, const RowFunction &row);

private:
    AnimationReader(std::unique_ptr<InputStream> origin, const std::string &name, const Options &options);
    Status start();

    template <class Call> Status guarded(Call call);
    Status fail(Status status, const std::string &why);
    Status checkNumber(int32_t number);
    // Lets go of the frame or indexes handed out last, and their reservation.
    void release(Held what);
    Status select(int32_t number, FrameInfo &frame);

    // The screen and, with threads, the read-ahead: made on the first shown().
    Status makeScreen();
    // Draws up to frame `number` from where the screen is, or from a
    // frame after which it owes nothing to the past.
    Status drawTo(int32_t number);
    // The latest frame up to `number`, after `after`, that did paint the
    // whole screen, decoded into own_; 0 when there is none among the
    // walk's latest candidates.
    int32_t freshStart(int32_t after, int32_t number);
    Status drawFrom(int32_t first, int32_t number);
    // Draws frame `number`; its facts are kept when it is the frame `shown`.
    Status drawDecoded(int32_t number, const DecodedFrame &decoded, int32_t shown);
    std::optional<BlockFrame> blockOf(int32_t number);
    FrameControl controlOf(const DecodedFrame &decoded) const;

    const std::string name_;
    const Options options_;
    // Declared in the order they depend on one another: the sessions over
    // the origin's bytes end before it, the read-ahead's threads before
    // the session they took those bytes from.
    std::unique_ptr<InputStream> origin_;
    InputStream walkInput_; // the walk's own stream, so its reads and the reader's keep their chunks
    std::unique_ptr<GifSession> session_;
    std::unique_ptr<FrameDecoder> decoder_;
    InterlacedRows interlaced_;
    FileWalk file_;
    std::unique_ptr<FrameWalk> walk_;
    qxanim::Screen screen_;
    Error error_;
    FileNotes notes_;
    MemoryBudget budget_;

    std::optional<CoalescedScreen> coalesced_;
    std::unique_ptr<ReadAhead> ahead_;
    DecodedFrame own_;            // a frame decoded on the caller's thread
    qxanim::FrameInfo shownFacts_;        // the frame on the screen, and what it lost
    std::string shownDamage_;
    IndexedScreen indexed_;
    FrameLayer storedLayer_;
};

} // namespace qxanim::detail

#endif
