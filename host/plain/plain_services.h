// The plain host's services: the C heap as it is (alloc is malloc, realloc
// is realloc), objects and palettes from it. Nothing is logged or tracked;
// the only memory kept is the last failed allocation, which a host needs to
// tell "out of memory" from the reader's other refusals.
#ifndef QXGIF_HOST_PLAIN_SERVICES_H
#define QXGIF_HOST_PLAIN_SERVICES_H

#include <cstdint>

#include "qxgifrdr.h"

namespace host {

struct PlainServices {
    SrcServices services;        // first, so the reader's SrcServices* is the record
    int64_t failedAllocations = 0;
    uint64_t lastFailedSize = 0; // bytes asked by the last allocation that failed (entries for a palette)
};

// Installs the operations and clears the counters.
void initPlainServices(PlainServices &s);

// The kind newObject was asked for: the plain services keep it in the
// object's first host bytes.
int32_t plainObjectKind(const SrcObject *object);
// The host's release of an object handed out, with an image object's
// palette, through the services that made it (the plain services or any
// over them whose objects keep their kind the same way).
void releasePlainObject(SrcServices &services, SrcObject *object);

} // namespace host

#endif
