// An opened source on our host stand-in, for tests that look inside the
// source record between calls.
#ifndef QXGIF_TEST_READER_FIXTURE_H
#define QXGIF_TEST_READER_FIXTURE_H

#include <cstring>
#include <vector>

#include "host.h"
#include "source/gif_source.h"
#include "support/gif_writer.h"

namespace fixture {

// SrcInfo bytes the reader has no business writing are filled with this.
constexpr uint8_t INFO_PATTERN = 0x77;

struct OpenedSource {
    gifw::Bytes bytes;
    host::HostStream stream;
    host::HostServices services;
    SrcInfo info;
    GIFsrcHeader *header = nullptr;

    explicit OpenedSource(gifw::Bytes gif, host::StreamFaults streamFaults = {},
                          host::ServiceFaults serviceFaults = {}, int32_t padFlag = 0)
        : bytes(std::move(gif)) {
        host::initMemoryStream(stream, bytes.data(), bytes.size(), streamFaults);
        host::initServices(services, serviceFaults);
        std::memset(&info, INFO_PATTERN, sizeof info);
        info.padFlag = padFlag;
        info.services = &services.services;
        info.hostContext = 0x1234ABCD;
        header = startSrcGIF(&stream.stream, &info);
    }
    ~OpenedSource() {
        if (header != nullptr) shutDownGIFsrc(header);
        host::destroyServices(services);
    }
    OpenedSource(const OpenedSource &) = delete;
    OpenedSource &operator=(const OpenedSource &) = delete;

    bool opened() const { return header != nullptr; }
    qxgif::GIFsrc *source() const { return qxgif::asSource(header); }
    // Shuts down now; the destructor then only checks nothing is left.
    void shutDown() {
        shutDownGIFsrc(header);
        header = nullptr;
    }
};

// A one-frame GIF with a global table of `entries` colours and the given pixels.
inline gifw::Bytes oneFrameGif(uint16_t width, uint16_t height, int entries, const gifw::Bytes &pixels,
                               bool interlaced = false) {
    gifw::GifBuilder b;
    b.start(width, height, gifw::testPalette(entries));
    gifw::Frame f;
    f.width = width;
    f.height = height;
    f.interlaced = interlaced;
    f.pixels = pixels;
    b.frame(f).trailer();
    return b.build();
}

// Pixels 0, 1, 2, ... modulo `entries`.
inline gifw::Bytes rampPixels(size_t count, int entries) {
    gifw::Bytes p(count);
    for (size_t i = 0; i < count; ++i) p[i] = uint8_t(i % size_t(entries));
    return p;
}

} // namespace fixture

#endif
