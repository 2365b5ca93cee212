// Memory held per source, and the bytes the start reads.
#include "memory_report.h"

#include <cstdio>
#include <cstring>

#include "counting_host.h"

namespace bench {
namespace {

// Marks the bytes of image data (sub-block contents, not their size bytes)
// by walking the file's blocks. A file this program wrote is well formed.
std::vector<uint8_t> imageDataMap(const std::vector<uint8_t> &gif) {
    std::vector<uint8_t> map(gif.size(), 0);
    constexpr uint8_t TABLE_FLAG = 0x80;
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor, whose flags are byte
    // 10.
    size_t at = 13;
    // The low three flag bits give the table's size as 3 x 2^(bits + 1) bytes: 7 means 768, so the
    // first block is then at 781.
    if (gif[10] & TABLE_FLAG) at += 3u << ((gif[10] & 7) + 1);
    // Steps over a chain of sub-blocks up to and including its zero size byte, marking the
    // contents when asked. For the bytes 5, five of data, 0 it marks five and moves on by seven.
    auto subBlocks = [&](bool image) {
        while (at < gif.size()) {
            const uint8_t n = gif[at++];
            if (n == 0) return;
            if (image) std::memset(map.data() + at, 1, n);
            at += n;
        }
    };
    while (at < gif.size()) {
        const uint8_t introducer = gif[at++];
        if (introducer == 0x21) {
            at += 1; // label
            subBlocks(false);
        } else if (introducer == 0x2C) {
            // With the introducer already passed, the descriptor is four 16-bit numbers and then
            // the flags at offset 8, nine bytes in all. The flags are read before the step, and a
            // local colour table may follow.
            const uint8_t flags = gif[at + 8];
            at += 9;
            if (flags & TABLE_FLAG) at += 3u << ((flags & 7) + 1);
            at += 1; // minimum code size
            subBlocks(true);
        } else {
            // Anything but an extension or an image ends the walk, and the rest of the map stays
            // 0.
            break; // trailer
        }
    }
    return map;
}

} // namespace

bool printMemoryReport(const std::vector<Picture> &pictures) {
    std::printf("\nBytes the reader holds through the host's services, per open source:\n");
    std::printf("%-22s %12s %12s %14s %12s %10s\n", "picture", "after start", "peak", "record+blocks", "frame table",
                "palettes");
    // -1 means no picture yet; the first one sets the size that the others are compared with.
    int64_t fixed = -1;
    bool same = true;
    for (const Picture &p : pictures) {
        const ReadSummary s = readAllFrames(p.gif.data(), p.gif.size());
        if (fixed < 0) fixed = s.fixedHeld;
        // A picture that does not open also makes the result false. An empty list leaves it true.
        same = same && s.fixedHeld == fixed && s.opened;
        std::printf("%-22s %12lld %12lld %14lld %12lld %10lld\n", p.name.c_str(),
                    static_cast<long long>(s.heldAfterOpen), static_cast<long long>(s.peakHeld),
                    static_cast<long long>(s.fixedHeld), static_cast<long long>(s.frameTableHeld),
                    static_cast<long long>(s.palettesHeld));
    }
    std::printf("record + work blocks: %s for every picture. The frame offsets table (4 bytes a frame, one\n"
                "spare) and the palettes (3 bytes an entry and a count word) follow the file's structure, not\n"
                "its pixels; peak: the same, measured after every frame's last row.\n",
                same ? "the same" : "NOT the same");
    return same;
}

// Runs only the start, without pulling a row, and then crosses two maps of the file: which bytes
// are image data, and which the scan was given.
OpenReport measureOpen(const Picture &picture) {
    OpenReport r;
    const std::vector<uint8_t> data = imageDataMap(picture.gif);
    std::vector<uint8_t> readByScan(picture.gif.size(), 0);
    r.fileBytes = picture.gif.size();
    // The map holds only 0 and 1, so its sum is the number of image data bytes.
    for (uint8_t b : data) r.imageDataBytes += b;

    MemoryStream stream;
    initMemoryStream(stream, picture.gif.data(), picture.gif.size());
    // Has to follow initMemoryStream, which clears the pointer, and precede startSrcGIF, whose
    // reads it records.
    stream.scanMap = &readByScan;
    CountingServices services;
    initServices(services);
    SrcInfo info;
    std::memset(&info, 0, sizeof info);
    info.services = &services.services;

    GIFsrcHeader *gif = startSrcGIF(&stream.stream, &info);
    r.opened = gif != nullptr;
    r.frameCount = info.frameCount;
    r.deliveredByStart = stream.bytesDelivered;
    r.deliveredByScan = stream.bytesBeforeFirstAbsoluteSeek;
    // Cannot go below zero: streamRead adds to the scan's count only what it also adds to the
    // total. With 900 delivered and 700 of them before the seek, 200 remain.
    r.deliveredBySelection = r.deliveredByStart - r.deliveredByScan;
    // Both maps have one entry per file byte, and the AND is 1 only where both are set. A byte
    // read twice counts once here, but twice in the delivered totals.
    for (size_t i = 0; i < data.size(); ++i) r.imageDataReadByScan += uint64_t(data[i] & readByScan[i]);
    if (gif != nullptr) shutDownGIFsrc(gif);
    return r;
}

void printOpenReport(const OpenReport &r) {
    std::printf("\nOpening a file of %d frames (%llu bytes, %llu of them image data):\n", r.frameCount,
                static_cast<unsigned long long>(r.fileBytes), static_cast<unsigned long long>(r.imageDataBytes));
    std::printf("  the stream delivered %llu bytes during the start: %llu for the frame index scan, of which\n"
                "  %llu image data bytes, and %llu for frame 1's selection (descriptor, code size, first fill)\n",
                static_cast<unsigned long long>(r.deliveredByStart), static_cast<unsigned long long>(r.deliveredByScan),
                static_cast<unsigned long long>(r.imageDataReadByScan),
                static_cast<unsigned long long>(r.deliveredBySelection));
}

} // namespace bench
