// A checked stream over a byte buffer that the caller keeps alive.
#include "stream_ops.h"

namespace host {

void initMemoryStream(HostStream &s, const uint8_t *data, size_t size, StreamFaults faults) {
    detail::resetStream(s, faults);
    s.source->openMemory(data, size);
    s.size = size_t(s.source->size());
}

} // namespace host
