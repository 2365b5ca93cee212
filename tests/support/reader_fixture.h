// An opened source on our host stand-in, for tests that call the entry
// points one at a time and look at what the host sees between the calls.
#ifndef QXGIF_TEST_READER_FIXTURE_H
#define QXGIF_TEST_READER_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "gif_writer.h"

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
                          host::ServiceFaults serviceFaults = {}, int32_t padFlag = 0,
                          std::vector<std::string> *streamLog = nullptr)
        : bytes(std::move(gif)) {
        stream.log = streamLog;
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
    // Shuts down now; the destructor then only checks nothing is left.
    void shutDown() {
        shutDownGIFsrc(header);
        header = nullptr;
    }
};

// A row the callback gave: its number and the bytes it left in the buffer.
struct PulledRow {
    int32_t number;
    std::vector<uint8_t> bytes;
};

// Every row of an image object, in the order the callback gives them, until
// -1 (at most `limit` calls); each buffer is filled with `unwritten` first.
inline std::vector<PulledRow> pullRows(SrcObject *image, uint8_t unwritten = host::UNWRITTEN_ROW_BYTE, size_t limit = 1000) {
    SrcImageBody &body = image->body.image;
    std::vector<PulledRow> rows;
    while (rows.size() < limit) {
        std::vector<uint8_t> buffer(size_t(body.rowBytes), unwritten);
        const int32_t number = body.readRow(&body, buffer.data());
        if (number < 0) break;
        rows.push_back({number, std::move(buffer)});
    }
    return rows;
}

inline std::vector<int32_t> rowNumbers(const std::vector<PulledRow> &rows) {
    std::vector<int32_t> numbers;
    for (const PulledRow &r : rows) numbers.push_back(r.number);
    return numbers;
}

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

// `frames` frames of 2 x 2 pixels (0, 1, 2, 3) on a 6 x 6 screen with a
// global table of 4; frame i stands at left i.
inline gifw::Bytes framesGif(int frames) {
    gifw::GifBuilder b;
    b.start(6, 6, gifw::testPalette(4));
    for (int i = 0; i < frames; ++i) {
        gifw::Frame f;
        f.left = uint16_t(i);
        f.width = 2;
        f.height = 2;
        f.pixels = {0, 1, 2, 3};
        b.frame(f);
    }
    return b.trailer().build();
}

// Two 4 x 2 frames that fill a 4 x 2 screen (global table of 4), a graphic
// control extension between them.
inline gifw::Bytes twoFrameGif() {
    gifw::GifBuilder b;
    b.start(4, 2, gifw::testPalette(4));
    gifw::Frame f;
    f.width = 4;
    f.height = 2;
    f.pixels = rampPixels(8, 4);
    b.frame(f).graphicControl(10).frame(f).trailer();
    return b.build();
}

} // namespace fixture

#endif
