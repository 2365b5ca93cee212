// The benchmark's host: the plain host's stream, services and driver, with
// the counters the benchmark reports on top: the bytes the stream delivers
// before the first seek from the start (the frame index scan's) and the
// bytes live through the services, by kind.
#ifndef QXGIF_BENCH_COUNTING_HOST_H
#define QXGIF_BENCH_COUNTING_HOST_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plain_services.h"
#include "plain_stream.h"
#include "qxgifrdr.h"

namespace bench {

// A plain memory stream that counts. `stream` must stay first.
struct MemoryStream {
    SrcStream stream;
    host::PlainStream plain;
    uint64_t bytesDelivered = 0;
    uint64_t absoluteSeeks = 0; // seeks from the start (frame selections)
    // The frame index scan only moves forward; the first seek from the start
    // is frame 1's selection. What is delivered before it is the scan's.
    uint64_t bytesBeforeFirstAbsoluteSeek = 0;
    // When set, one flag per file byte: delivered before the first seek from
    // the start.
    std::vector<uint8_t> *scanMap = nullptr;
};

void initMemoryStream(MemoryStream &s, const uint8_t *data, size_t size);

// The plain services, counting live bytes by kind. `services` must stay first.
struct CountingServices {
    SrcServices services;
    host::PlainServices heap;
    int64_t liveBlockBytes = 0;      // alloc, allocZeroed
    int64_t livePaletteBytes = 0;    // newPalette
    int64_t liveObjectBytes = 0;     // newObject
    int64_t liveFrameTableBytes = 0; // the block grown by realloc (the frame offsets table)
};

void initServices(CountingServices &s);
int64_t paletteBytes(const SrcPalette *palette);

// What a pass over one file saw.
struct ReadSummary {
    bool opened = false;
    int32_t frames = 0;
    uint64_t pixels = 0;          // frame width x rows delivered, summed
    uint64_t checksum = 0;        // over every delivered row, so the work is not optimised away
    int64_t heldAfterOpen = 0;    // bytes the reader held right after startSrcGIF
    int64_t peakHeld = 0;         // most bytes held at once while decoding (objects excluded)
    int64_t fixedHeld = 0;        // held after open, less the frame table and the palettes
    int64_t frameTableHeld = 0;   // the frame offsets table, after open
    int64_t palettesHeld = 0;     // the global and frame palettes, after open
};

// Receives each delivered row: frame index (0-based), row number, bytes.
struct RowSink {
    virtual ~RowSink() = default;
    virtual void frameStarted(int32_t frame, const SrcImageBody &image) = 0;
    virtual void row(int32_t frame, int32_t rowNumber, const uint8_t *bytes, size_t rowBytes) = 0;
};

// Opens the file, takes every object, pulls every row of every image into one
// buffer, shuts down. With a sink, every row is handed to it.
ReadSummary readAllFrames(const uint8_t *data, size_t size, RowSink *sink = nullptr);

} // namespace bench

#endif
