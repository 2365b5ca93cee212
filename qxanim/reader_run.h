// One GIF taken through the reader's entry points by the plain host's
// driver: the plain stream and services, then image objects one by one
// with their rows pulled through the row callback.
#ifndef QXANIM_READER_RUN_H
#define QXANIM_READER_RUN_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "block_walk.h"
#include "input_stream.h"
#include "plain_services.h"
#include "qxgifrdr.h"
#include "refusal.h"
#include "cut_file_view.h"

namespace qxanim::detail {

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
    // `name` is a path, or `-` for standard input. A file that the reader's
    // frame index refuses because it is cut short after whole frames is
    // opened on those frames (the walk of its blocks says what was lost);
    // one with a frame whose sub-blocks run on over the blocks after it is
    // opened with that frame closed where its codes end and the blocks after
    // it recovered (see repair()).
    GifSession(const std::string &name, bool pad);
    // The same over the bytes `opened` opened (a file, memory or a
    // program's own source), which must outlive the session.
    GifSession(const InputStream &opened, bool pad);
    // Another reader source over the bytes `first` opened, with its pad
    // flag: the same open file (a file renamed over its path since is not
    // read) or standard input's bytes, which `first` keeps.
    struct SameBytes {};
    GifSession(SameBytes, const GifSession &first);
    ~GifSession();
    GifSession(const GifSession &) = delete;
    GifSession &operator=(const GifSession &) = delete;

    bool opened() const { return driver_.source() != nullptr; }
    // Why the file was refused, in the words the user sees; empty once it opened.
    const std::string &refusalReason() const { return refusalReason_; }
    // The cause of the refusal; Refusal::None once it opened.
    Refusal refusal() const { return refusal_; }
    const Screen &screen() const { return screen_; }
    InputStream &input() { return input_; }
    // The repair the reader reads the file with; every walk of the file's
    // blocks takes it, so that their frames are the reader's.
    const ChainRepair &repair() const { return repair_; }

    // Takes objects up to the next image object and describes its frame;
    // false at the end of the picture, or when the host ran out of memory
    // for an object (then fault() says so).
    bool nextFrame(FrameInfo &frame);
    // One call of the row callback of the frame nextFrame described: the row
    // number it returned, or -1 when it has none left (or there is no frame).
    int32_t readRow(uint8_t *rowBuffer);
    // Selects the frame nextFrame described once more, through the source
    // header, and takes its image object again: its rows start afresh.
    bool restartFrame();
    // Selects frame `number` through the source header and takes its image
    // object: its rows start afresh.
    bool selectFrame(int32_t number, FrameInfo &frame);
    // A fault the host saw after the start, in the user's words: a read
    // error on the file or an allocation that failed; empty when none.
    std::string fault() const;

private:
    // `searchRepair`: look for a repair; otherwise repair_ is already known.
    void start(bool searchRepair);
    bool startOnRepair(const host::DriverOptions &options);
    bool startOnWholeFrames(const GifBlocks &blocks, const host::DriverOptions &options);

    std::string name_;
    bool pad_;
    InputStream input_;
    std::unique_ptr<WholeFramesView> wholeFrames_; // what the reader reads, when not input_
    host::PlainServices services_;
    host::Driver driver_;
    std::string refusalReason_;
    Refusal refusal_ = Refusal::None;
    Screen screen_;
    ChainRepair repair_;
};

} // namespace qxanim::detail

#endif
