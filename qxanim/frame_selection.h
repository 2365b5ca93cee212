// --frames LIST: which frames to take, numbered as everywhere in qxgif,
// from 1 (the output names' numbers, info's first column); a negative
// number counts from the end, -1 being the last frame.
//
//   LIST  = ITEM [, ITEM]...
//   ITEM  = N | N-M | N-        with N and M each K or -K, K from 1
#ifndef QXANIM_FRAME_SELECTION_H
#define QXANIM_FRAME_SELECTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxanim::detail {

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

// Frames first to last, and how many frames of a choice come before them.
struct FrameRange {
    int32_t first = 0, last = 0;
    int64_t before = 0;
};

// The frames chosen, as rising ranges that neither overlap nor touch: as
// many as the list has items, whatever the frame count.
struct FrameChoice {
    std::vector<FrameRange> ranges;
    std::vector<std::string> absent; // the items that name a frame the file does not have

    int64_t count() const;
    // The chosen frame at `index`, from 0 to count() - 1.
    int32_t at(int64_t index) const;
    // Where `frame` is among the chosen ones; -1 when it is not chosen.
    int64_t indexOf(int32_t frame) const;
};

// The frames of a file of `frameCount` frames the list takes. An item
// whose bound lies outside the file, or whose range runs backwards, takes
// no frame and is named in `absent`.
FrameChoice chooseFrames(const FrameList &list, int32_t frameCount);

// "--frames 9, -5: no such frames in 3 frames".
std::string absentFramesText(const std::vector<std::string> &absent, int32_t frameCount);

// Frames met one by one in rising order, for one message about them all:
// the first MAX_LISTED ranges are kept, those after them only counted.
class FrameNumbers {
public:
    static constexpr size_t MAX_LISTED = 20;
    void add(int32_t frame);
    bool empty() const { return count_ == 0; }
    bool one() const { return count_ == 1; }
    // "frame 3", "frames 1-3, 7", and past MAX_LISTED ranges "frames 1, 3,
    // 5 and 480 more up to frame 999".
    std::string text() const;

private:
    std::vector<FrameRange> listed_;
    int64_t count_ = 0;
    int64_t unlisted_ = 0; // frames after the listed ranges
    int32_t last_ = 0;
};

} // namespace qxanim::detail

#endif
