// The slots, the queue and the threads.
#include "read_ahead.h"

#include <new>

namespace qxanim::detail {

// A thread's own session over the file, opened on that thread when it
// first decodes, and its decoder.
struct ReadAhead::Worker {
    // Declared before the decoder, which is built over it, so that the decoder is destroyed first.
    std::unique_ptr<GifSession> session;
    std::unique_ptr<FrameDecoder> decoder;
    std::thread thread;
};

// The threads start in the body, once the mutex, conditions and slots they use exist. slots_ is
// never resized, so pointers to slots and references to their frames hold after the lock is let
// go.
ReadAhead::ReadAhead(const GifSession &first, int threads, bool checkCodes, int32_t canvasWidth, int32_t canvasHeight,
                     BlockOf blockOf)
    : first_(first), checkCodes_(checkCodes), canvasWidth_(canvasWidth), canvasHeight_(canvasHeight), blockOf_(std::move(blockOf)),
      slots_(size_t(threads)) {
    try {
        for (int t = 0; t < threads; ++t) {
            // Held by pointer: the thread keeps a reference to its Worker, which must not move
            // when the vector grows.
            workers_.push_back(std::make_unique<Worker>());
            Worker &w = *workers_.back();
            w.thread = std::thread([this, &w] { work(w); });
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, and destroying a joinable
        // std::thread would terminate the program.
        end(); // the threads started, before the failure goes on to the caller
        throw;
    }
}

ReadAhead::~ReadAhead() { end(); }

void ReadAhead::end() {
    {
        // Set under the lock, or a worker between its test and its sleep could miss the wake-up.
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    queued_.notify_all();
    for (const std::unique_ptr<Worker> &w : workers_)
        if (w->thread.joinable()) w->thread.join();
}

void ReadAhead::start(int32_t from, int32_t last) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only after this is no worker writing to a slot, so the numbering can begin again.
    dropAll(lock);
    wanted_ = schedule_ = from;
    last_ = last;
    fill();
}

DecodedFrame &ReadAhead::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Frames get slots in rising order, so within the started range the wanted one has a slot.
    // Each take needs its giveBack before the next: a slot already Taken does not become Done
    // again.
    Slot *slot = slotOf(wanted_);
    decoded_.wait(lock, [slot] { return slot->state == SlotState::Done; });
    slot->state = SlotState::Taken;
    // Read without the lock: neither fill() nor a worker touches a Taken slot.
    return slot->frame;
}

void ReadAhead::giveBack() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Slot *slot = slotOf(wanted_);
    if (slot != nullptr) slot->state = SlotState::Free;
    ++wanted_;
    // With 3 slots and start(5, 20), frames 5, 6 and 7 are queued first; giving back 5 puts 8 in
    // its slot.
    fill();
}

ReadAhead::Slot *ReadAhead::slotOf(int32_t number) {
    for (Slot &s : slots_)
        if (s.state != SlotState::Free && s.number == number) return &s;
    return nullptr;
}

void ReadAhead::fill() {
    bool any = false;
    for (Slot &s : slots_) {
        if (s.state != SlotState::Free || schedule_ > last_) continue;
        s.number = schedule_++;
        // Asked here because fill() runs only within start() and giveBack(), on the caller's
        // thread. The lock is held, so the callback must not call either of them.
        s.block = blockOf_(s.number);
        s.state = SlotState::Queued;
        any = true;
    }
    if (any) queued_.notify_all();
}

void ReadAhead::dropAll(std::unique_lock<std::mutex> &lock) {
    // Freed before the wait, which lets go of the lock: a worker could otherwise pick up another
    // unwanted frame.
    for (Slot &s : slots_)
        if (s.state == SlotState::Queued) s.state = SlotState::Free;
    // A frame being decoded is let finish: its session is mid-frame.
    decoded_.wait(lock, [this] {
        for (const Slot &s : slots_)
            if (s.state == SlotState::Working) return false;
        return true;
    });
    for (Slot &s : slots_) s.state = SlotState::Free;
}

void ReadAhead::work(Worker &worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Slot *next = nullptr;
        queued_.wait(lock, [&] {
            next = nullptr;
            if (ending_) return true;
            // The lowest number goes first, as reused slots are out of order: of 8, 6 and 7 the
            // worker takes 6.
            for (Slot &s : slots_)
                if (s.state == SlotState::Queued && (next == nullptr || s.number < next->number)) next = &s;
            return next != nullptr;
        });
        if (ending_) return;
        // Claimed under the lock that found it, so no two workers decode the same slot; the frame
        // is this worker's until Done.
        next->state = SlotState::Working;
        const int32_t number = next->number;
        const std::optional<BlockFrame> block = next->block;
        DecodedFrame &out = next->frame;
        lock.unlock();
        // An exception leaving a thread's function would terminate the program. It becomes the
        // frame's fault instead, and the slot still reaches Done, so that take() wakes.
        try {
            if (worker.session == nullptr) {
                worker.session = std::make_unique<GifSession>(GifSession::SameBytes{}, first_);
                worker.decoder = std::make_unique<FrameDecoder>(*worker.session, checkCodes_);
            }
            if (!worker.session->opened()) {
                // The slot's frame is reused and may still hold an earlier frame's damage.
                out.damage.clear();
                out.fault = "a further reader session over the file could not be opened: " + worker.session->refusalReason();
            } else {
                worker.decoder->decode(number, block, canvasWidth_, canvasHeight_, out);
            }
        } catch (const std::bad_alloc &) {
            out.fault = "out of memory";
        } catch (...) {
            out.fault = "a read-ahead thread's decode was ended by an exception";
        }
        lock.lock();
        next->state = SlotState::Done;
        // Both take() and dropAll() wait on this condition.
        decoded_.notify_all();
    }
}

} // namespace qxanim::detail
