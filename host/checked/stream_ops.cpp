// The checked stream operations, over a plain stream's bytes: delivery with
// the cut, seeks with their faults, tell, prepare and finish, counters and log.
#include <cstdint>
#include <cstring>
#include <string>

#include "stream_ops.h"

namespace host {
namespace {

// Each operation gets back to its HostStream through a cast, counts and logs the call, and only
// then applies faults, so refused calls show up in the counters too. Reads and seeks share one
// position, which moves only by bytes delivered or by a successful seek. resetStream must run
// before a stream is used, since it installs the operations and their source.
HostStream &self(SrcStream *stream) { return *reinterpret_cast<HostStream *>(stream); }

void logLine(HostStream &s, std::string line) {
    if (s.log != nullptr) s.log->push_back(std::move(line));
}

int32_t QXGIF_CALL streamPrepare(SrcStream *stream) {
    HostStream &s = self(stream);
    ++s.counters.prepareCalls;
    logLine(s, "prepare");
    return s.faults.prepareFails ? 0 : 1;
}

int32_t QXGIF_CALL streamFinish(SrcStream *stream) {
    HostStream &s = self(stream);
    ++s.counters.finishCalls;
    logLine(s, "finish");
    return 1;
}

int32_t QXGIF_CALL streamRead(SrcStream *stream, void *destination, int32_t count) {
    HostStream &s = self(stream);
    // Taken before the increment, so the snapshot also covers a first read that delivers nothing.
    if (s.counters.reads == 0) {
        s.counters.firstReadPosition = s.position;
        s.counters.seeksBeforeFirstRead = s.counters.seeks;
    }
    ++s.counters.reads;
    logLine(s, "read " + std::to_string(count));
    if (count <= 0 || destination == nullptr || s.source == nullptr) return 0;
    int64_t deliver = count;
    // The cut is a total over all reads, wherever they seek: with cutAfter 10 and 8 bytes
    // delivered, a read of 5 gets 2 and the next gets 0.
    if (s.faults.cutAfter >= 0) {
        const int64_t allowed = s.faults.cutAfter - s.counters.bytesDelivered;
        if (allowed < deliver) deliver = allowed;
    }
    if (deliver <= 0) return 0;
    deliver = int64_t(s.source->readAt(s.position, static_cast<uint8_t *>(destination), size_t(deliver)));
    s.position += deliver;
    s.counters.bytesDelivered += deliver;
    return int32_t(deliver);
}

int32_t QXGIF_CALL streamSeek(SrcStream *stream, int32_t offset, int32_t origin) {
    HostStream &s = self(stream);
    ++s.counters.seeks;
    logLine(s, "seek " + std::to_string(offset) + "," + std::to_string(origin));
    if (s.faults.failSeeks) return 0;
    // Only successful seeks use up the allowance: with failSeekAfter 2, the third otherwise valid
    // seek returns 0, and so does each one after it.
    if (s.faults.failSeekAfter >= 0 && s.counters.seeksSucceeded >= s.faults.failSeekAfter) return 0;
    int64_t target;
    if (origin == SRC_SEEK_SET) {
        target = offset;
    } else if (origin == SRC_SEEK_FORWARD) {
        target = s.position + int64_t(offset);
    } else {
        return 0;
    }
    // The sum is 64-bit, so position 2147483647 plus 1 is refused here instead of wrapping. A
    // refused seek leaves the position alone, and the source's size is not checked.
    if (target < 0 || target > INT32_MAX) return 0;
    s.position = target;
    ++s.counters.seeksSucceeded;
    return 1;
}

int32_t QXGIF_CALL streamTell(SrcStream *stream) {
    HostStream &s = self(stream);
    ++s.counters.tells;
    logLine(s, "tell");
    return int32_t(s.position);
}

} // namespace

namespace detail {

void resetStream(HostStream &s, StreamFaults faults) {
    // Saved first because the assignment below clears every field, the log pointer included.
    std::vector<std::string> *log = s.log;
    s = HostStream{}; // closes the file of an earlier file stream
    s.log = log;
    s.faults = faults;
    s.source = std::make_unique<PlainStream>();
    s.stream.prepare = faults.noPrepare ? nullptr : streamPrepare;
    s.stream.read = streamRead;
    s.stream.seek = streamSeek;
    s.stream.tell = streamTell;
    s.stream.finish = faults.noFinish ? nullptr : streamFinish;
}

} // namespace detail
} // namespace host
