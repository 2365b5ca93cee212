// A host stream over a byte buffer that the caller keeps alive.
#include "stream_ops.h"

namespace host {

void initMemoryStream(HostStream &s, const uint8_t *data, size_t size, StreamFaults faults) {
    detail::resetStream(s, faults);
    s.data = data;
    s.size = data != nullptr ? size : 0;
}

} // namespace host
