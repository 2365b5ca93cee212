// The record a host stream hands the reader: the SrcStream, then the way
// back to the object that answers it. The three operations the reader
// calls are bound here once for every kind of stream the host has.
#ifndef QXGIF_HOST_STREAM_RECORD_H
#define QXGIF_HOST_STREAM_RECORD_H

#include <cstdint>
#include <cstring>

#include "qxgifrdr.h"

namespace host {

// Owner has read(destination, count), seek(target) -> bool (an absolute
// position) and position(). Origin 0 seeks to the offset, origin 1 moves by
// it, any other origin fails.
template <class Owner>
struct StreamRecord {
    SrcStream stream; // first, so the reader's SrcStream* is the record
    Owner *owner;

    void bind(Owner *to) {
        std::memset(&stream, 0, sizeof stream);
        stream.read = read;
        stream.seek = seek;
        stream.tell = tell;
        owner = to;
    }

private:
    static Owner &of(SrcStream *s) { return *reinterpret_cast<StreamRecord *>(s)->owner; }
    static int32_t QXGIF_CALL read(SrcStream *s, void *destination, int32_t count) {
        return of(s).read(destination, count);
    }
    static int32_t QXGIF_CALL seek(SrcStream *s, int32_t offset, int32_t origin) {
        Owner &o = of(s);
        if (origin == SRC_SEEK_SET) return o.seek(offset) ? 1 : 0;
        if (origin == SRC_SEEK_FORWARD) return o.seek(o.position() + int64_t(offset)) ? 1 : 0;
        return 0;
    }
    static int32_t QXGIF_CALL tell(SrcStream *s) { return int32_t(of(s).position()); }
};

} // namespace host

#endif
