// --frames LIST: which frames to take, numbered as everywhere in qxgif,
// from 1 (the output names' numbers, info's first column); a negative
// number counts from the end, -1 being the last frame.
//
//   LIST  = ITEM [, ITEM]...
//   ITEM  = N | N-M | N-        with N and M each K or -K, K from 1
#ifndef QXGIF_TOOL_FRAME_LIST_H
#define QXGIF_TOOL_FRAME_LIST_H

#include <cstdint>
#include <string>
#include <vector>

namespace qxtool {

// A frame number as written: K from the start, or K from the end.
struct FrameBound {
    int32_t count = 1; // 1 and up
    bool fromEnd = false;
    // The frame number in a file of `frameCount` frames; below 1 or above
    // the count when the file has no such frame.
    int64_t in(int32_t frameCount) const { return fromEnd ? int64_t(frameCount) + 1 - count : count; }
};

struct FrameItem {
    std::string text; // as written, for messages
    FrameBound first, last;
    bool toEnd = false; // N-: from first to the last frame
};

// No items: every frame.
struct FrameList {
    std::vector<FrameItem> items;
    bool all() const { return items.empty(); }
};

// False with `error` in the user's words when `text` is not a list.
bool parseFrameList(const std::string &text, FrameList &list, std::string &error);

struct FrameChoice {
    std::vector<int32_t> numbers;    // the frames chosen, rising, each once
    std::vector<std::string> absent; // the items that name a frame the file does not have
};

// The frames of a file of `frameCount` frames the list takes. An item
// whose bound lies outside the file, or whose range runs backwards, takes
// no frame and is named in `absent`.
FrameChoice chooseFrames(const FrameList &list, int32_t frameCount);

// "--frames 9, -5: no such frames in 3 frames".
std::string absentFramesText(const std::vector<std::string> &absent, int32_t frameCount);

// "frame 3" or "frames 1-3, 7", from numbers in rising order.
std::string frameNumbersText(const std::vector<int32_t> &numbers);

} // namespace qxtool

#endif
