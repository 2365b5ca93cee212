// The frames after the one shown, decoded ahead on threads of their own,
// each thread with its own reader session over the same bytes, and handed
// out in frame order. The slots are as many as the threads: what is held
// is a frame in flight per thread, however far the caller reads.
#ifndef QXANIM_READ_AHEAD_H
#define QXANIM_READ_AHEAD_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "frame_decode.h"

namespace qxanim::detail {

class ReadAhead {
public:
    // The walk's record of a frame, asked on the caller's thread only.
    using BlockOf = std::function<std::optional<BlockFrame>(int32_t number)>;
    // Sessions are opened over `first`'s bytes, which must outlive this;
    // their decoders check codes as `checkCodes` says.
    ReadAhead(const GifSession &first, int threads, bool checkCodes, int32_t canvasWidth, int32_t canvasHeight,
              BlockOf blockOf);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Frames `from` to `last` are wanted, in order; whatever was decoded
    // or being decoded for others is dropped.
    void start(int32_t from, int32_t last);
    // The next frame wanted is `number`.
    bool next(int32_t number) const { return wanted_ == number; }
    // Waits for the next frame wanted, which the caller holds until it
    // gives it back; its slot then goes on to a later frame.
    DecodedFrame &take();
    void giveBack();

private:
    enum class SlotState { Free, Queued, Working, Done, Taken };
    struct Slot {
        int32_t number = 0;
        std::optional<BlockFrame> block;
        SlotState state = SlotState::Free;
        DecodedFrame frame;
    };
    struct Worker;

    void end();          // the threads told to end, and joined
    void fill();         // with the lock held
    void dropAll(std::unique_lock<std::mutex> &lock);
    Slot *slotOf(int32_t number);
    void work(Worker &worker);

    const GifSession &first_;
    const bool checkCodes_;
    const int32_t canvasWidth_, canvasHeight_;
    BlockOf blockOf_;
    std::mutex mutex_;
    std::condition_variable queued_, decoded_;
    std::vector<Slot> slots_;
    int32_t wanted_ = 0;   // the next frame the caller takes
    int32_t schedule_ = 0; // the next frame given a slot
    int32_t last_ = 0;
    bool ending_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
};

} // namespace qxanim::detail

#endif
