// Internal to the host stand-in: the stream operations shared by the memory
// and the file stream.
#ifndef QXGIF_HOST_STREAM_OPS_H
#define QXGIF_HOST_STREAM_OPS_H

#include "host.h"

namespace host {
namespace detail {

// Resets `s` (keeping its log), sets the faults and installs the operations.
void resetStream(HostStream &s, StreamFaults faults);

} // namespace detail
} // namespace host

#endif
