// The whole host sequence over one GIF, as a conversion host runs it: start,
// every object, every row of every image, a selection part-way through an
// image, shut-down. Every rule the reader promises the host is checked on
// the way; the first one broken is reported.
#ifndef QXGIF_HOST_SEQUENCE_H
#define QXGIF_HOST_SEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "host.h"

namespace host {

// How the host drives the reader: its choices, which the fuzz targets take
// from an input's option bytes.
struct HostChoices {
    int32_t padFlag = 0;            // 0 to 3; only 1 asks for padding
    bool viaHeaderWords = false;    // getObject and shutDown through the source header, not the exports
    int32_t selectFrame = 0;        // frame for the header's selectFrame; 0: no selection
    uint32_t selectDuringImage = 0; // image object (from 0) whose rows the selection interrupts
    uint32_t rowsBeforeSelect = 0;  // rows of that image pulled before the selection
    bool lowerRowBytes = false;     // the host lowers the first image's row length before a row call
    ServiceFaults serviceFaults;
    StreamFaults streamFaults;
    ReaderEntryPoints reader = linkedReader(); // the linked exports, or a fuzz input's wrappers of them
};

// Pixels (row calls times row width) pulled per input at most, so that huge
// declared frames keep each run short; frames past it are taken as objects,
// their rows left unpulled, and the source is still shut down.
constexpr uint64_t PIXEL_BUDGET = uint64_t(1) << 20;

struct SequenceReport {
    bool opened = false;
    int64_t objects = 0; // objects handed out (null results included)
    int64_t rowCalls = 0;
    std::string fault; // empty: every check held
};

SequenceReport runHostSequence(const uint8_t *gif, size_t size, const HostChoices &choices,
                               uint64_t pixelBudget = PIXEL_BUDGET);

} // namespace host

#endif
