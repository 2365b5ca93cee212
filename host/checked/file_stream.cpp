// A checked stream over a file, through a plain file stream.
#include "stream_ops.h"

namespace host {

bool initFileStream(HostStream &s, const char *path, StreamFaults faults) {
    detail::resetStream(s, faults);
    if (path == nullptr || !s.source->openFile(path)) return false;
    s.size = size_t(s.source->size());
    return true;
}

void closeFileStream(HostStream &s) { s.source.reset(); }

} // namespace host
