// One GIF file taken through the reader's entry points, as a conversion host
// takes it: a host file stream, host services, a zero-filled SrcInfo, then
// image objects one by one with their rows pulled through the row callback.
#ifndef QXGIF_TOOL_GIF_SESSION_H
#define QXGIF_TOOL_GIF_SESSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "qxgifrdr.h"
#include "refusal.h"

namespace qxtool {

struct Screen {
    int32_t width = 0, height = 0;
    double widthInches = 0, heightInches = 0;
    int32_t frameCount = 0;
};

// What an image object tells the host about its frame.
struct FrameInfo {
    int32_t number = 0;                  // from 1
    int32_t left = 0, top = 0;
    int32_t width = 0, height = 0;       // as the file gives them
    int32_t deliveredWidth = 0, deliveredHeight = 0; // padded when asked
    int32_t bitsPerPixel = 0, rowBytes = 0;
    bool interlaced = false;
    int32_t paletteKind = 0;
    int32_t paletteEntries = 0;          // count word of the object palette
    std::vector<uint8_t> palette;        // red, green, blue per entry

    int64_t deliveredPixels() const { return int64_t(deliveredWidth) * deliveredHeight; }
};

class GifSession {
public:
    GifSession(const std::string &path, bool pad);
    ~GifSession();
    GifSession(const GifSession &) = delete;
    GifSession &operator=(const GifSession &) = delete;

    bool opened() const { return header_ != nullptr; }
    // Why the file was refused; Refusal::None once it opened.
    Refusal refusal() const { return refusal_; }
    const Screen &screen() const { return screen_; }

    // Takes objects up to the next image object and describes its frame;
    // false at the end of the picture, or when the host ran out of memory
    // for an object (then fault() says so).
    bool nextFrame(FrameInfo &frame);
    // Pulls every row of the frame nextFrame described, each placed by its
    // row number: deliveredHeight x rowBytes bytes. Rows the reader never
    // delivers stay palette index 0.
    std::vector<uint8_t> readRows();
    // A fault the host saw after the start: a read error on the file or an
    // allocation that failed; Refusal::None when there was none.
    Refusal fault() const;

private:
    void releaseImage();

    host::HostStream stream_;
    host::HostServices services_;
    SrcInfo info_;
    GIFsrcHeader *header_ = nullptr;
    Refusal refusal_ = Refusal::None;
    Screen screen_;
    SrcObject *image_ = nullptr; // the image object handed out last, until the next is asked for
    int32_t frameNumber_ = 1;
    int64_t objectCalls_ = 0;
    int64_t maxObjectCalls_ = 0;
};

} // namespace qxtool

#endif
