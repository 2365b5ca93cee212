// What the reader holds per open source, and what opening a file reads.
#ifndef QXGIF_BENCH_MEMORY_REPORT_H
#define QXGIF_BENCH_MEMORY_REPORT_H

#include <cstdint>
#include <vector>

#include "test_pictures.h"

namespace bench {

// One line per picture: bytes held through the host's services after the
// start and at most while every row is pulled. True when the fixed part
// (record and the two work blocks) is the same for every picture.
bool printMemoryReport(const std::vector<Picture> &pictures);

struct OpenReport {
    bool opened = false;
    int32_t frameCount = 0;
    uint64_t fileBytes = 0;
    uint64_t imageDataBytes = 0;      // LZW bytes inside the file's image sub-blocks
    uint64_t deliveredByStart = 0;    // bytes the stream delivered during startSrcGIF
    uint64_t deliveredByScan = 0;     // of them, before frame 1 was selected
    uint64_t imageDataReadByScan = 0; // image data bytes among those
    uint64_t deliveredBySelection = 0; // frame 1's descriptor, code size and first fill
};

// Opens the file once, watching every byte the stream delivers.
OpenReport measureOpen(const Picture &picture);
void printOpenReport(const OpenReport &report);

} // namespace bench

#endif
