// The result of the library's internal operations. Only the entry points
// (entry_points.cpp) turn it into what the host sees: a null source or
// object, 0 or 1, an end object, row -1.
#ifndef QXGIF_STATUS_H
#define QXGIF_STATUS_H

#include <cstdint>

namespace qxgif {

enum class Status : uint8_t {
    Ok,
    NoData,  // nothing left: no data byte for the frame, no row for the image
    Refused, // the file or the host said no: a short read, a failed seek or allocation
};

} // namespace qxgif

#endif
