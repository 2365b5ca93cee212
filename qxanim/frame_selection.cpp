// Parsing and resolving --frames lists.
#include "frame_selection.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qxanim::detail {
namespace {

// One bound at `text[at]`: digits, or '-' and digits; advances `at`.
bool parseBound(const std::string &text, size_t &at, FrameBound &bound) {
    bound.fromEnd = at < text.size() && text[at] == '-';
    if (bound.fromEnd) ++at;
    const char *begin = text.data() + at, *end = text.data() + text.size();
    int32_t value = 0;
    const auto result = std::from_chars(begin, end, value);
    // from_chars takes a minus sign of its own, so "--3" comes out as -3 here and is refused as
    // below 1, like 0. A number too large for int32_t sets ec.
    if (result.ec != std::errc() || result.ptr == begin || *begin == '+' || value < 1) return false;
    at += size_t(result.ptr - begin);
    bound.count = value;
    return true;
}

bool parseItem(const std::string &text, FrameItem &item) {
    item.text = text;
    size_t at = 0;
    if (!parseBound(text, at, item.first)) return false;
    // A lone N is a range of one frame, so last starts as a copy of first.
    item.last = item.first;
    if (at == text.size()) return true;
    if (text[at] != '-') return false;
    // The dash after a bound is the range's; one more belongs to the second bound, so "2--1" runs
    // from frame 2 to the last.
    ++at;
    if (at == text.size()) {
        item.toEnd = true;
        return true;
    }
    return parseBound(text, at, item.last) && at == text.size();
}

} // namespace

bool parseFrameList(const std::string &text, FrameList &list, std::string &error) {
    list.items.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        FrameItem item;
        // An empty word, from an empty text or a doubled or trailing comma, fails here, so a list
        // that parses has at least one item and all() is false for it.
        if (!parseItem(word, item)) {
            error = "option --frames needs frame numbers from 1 (-1 is the last) such as 3, 2-5, 7-, -1 or 1,4,9; '" +
                    word + "' is not one";
            list.items.clear();
            return false;
        }
        list.items.push_back(item);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

FrameChoice chooseFrames(const FrameList &list, int32_t frameCount) {
    FrameChoice choice;
    std::vector<FrameRange> taken;
    if (list.all() && frameCount >= 1) taken.push_back({1, frameCount, 0});
    const auto inFile = [frameCount](int64_t n) { return n >= 1 && n <= frameCount; };
    for (const FrameItem &item : list.items) {
        // With 10 frames, -3 resolves to 10 + 1 - 3 = 8, while -12 gives -1, which is outside the
        // file and makes the item absent.
        const int64_t first = item.first.in(frameCount);
        const int64_t last = item.toEnd ? frameCount : item.last.in(frameCount);
        if (!inFile(first) || !inFile(last) || last < first) {
            choice.absent.push_back(item.text);
            continue;
        }
        taken.push_back({int32_t(first), int32_t(last), 0});
    }
    // The merge below compares a range with the last one built and no other, which is enough only
    // when they come by rising first frame.
    std::sort(taken.begin(), taken.end(), [](const FrameRange &a, const FrameRange &b) { return a.first < b.first; });
    for (const FrameRange &r : taken) {
        // 2-5 and 6-8 touch, as 6 <= 5 + 1, and become 2-8. The max keeps 1-9 whole when 3-4
        // follows it. The sum is taken in int64_t because last + 1 could overflow int32_t.
        if (!choice.ranges.empty() && int64_t(r.first) <= int64_t(choice.ranges.back().last) + 1) {
            choice.ranges.back().last = std::max(choice.ranges.back().last, r.last);
        } else {
            // count() is taken before the push, so it covers the earlier ranges: after 2-5, the
            // range 8-9 gets before = 4. A range that grows later keeps its own before.
            choice.ranges.push_back({r.first, r.last, choice.count()});
        }
    }
    return choice;
}

// The last range's before already sums all earlier ranges, so no loop is needed.
int64_t FrameChoice::count() const {
    if (ranges.empty()) return 0;
    const FrameRange &r = ranges.back();
    return r.before + (int64_t(r.last) - r.first + 1);
}

// before rises along the ranges from 0, so the range sought stands just ahead of the first one
// whose before exceeds index. For 2-5 and 8-9, index 4 gives 8 + (4 - 4) = 8.
int32_t FrameChoice::at(int64_t index) const {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), index,
                                        [](int64_t i, const FrameRange &r) { return i < r.before; });
    const FrameRange &r = *(after - 1);
    return int32_t(r.first + (index - r.before));
}

int64_t FrameChoice::indexOf(int32_t frame) const {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), frame,
                                        [](int32_t f, const FrameRange &r) { return f < r.first; });
    // For 2-5 and 8-9, frame 6 falls to the range 2-5 but lies past its last, so it is not chosen;
    // frame 9 gives 4 + (9 - 8) = 5.
    if (after == ranges.begin() || frame > (after - 1)->last) return -1;
    return (after - 1)->before + (frame - (after - 1)->first);
}

std::string absentFramesText(const std::vector<std::string> &absent, int32_t frameCount) {
    std::string items;
    for (const std::string &a : absent) items += (items.empty() ? "" : ", ") + a;
    const int32_t count = std::max(0, frameCount);
    return "--frames " + items + ": no such " + (absent.size() == 1 ? "frame" : "frames") + " in " +
           std::to_string(count) + (count == 1 ? " frame" : " frames");
}

void FrameNumbers::add(int32_t frame) {
    // Once a frame has gone unlisted, no range grows or opens again, so the count of the rest
    // covers only frames after the listed ranges.
    const bool follows = !listed_.empty() && unlisted_ == 0 && int64_t(frame) == int64_t(listed_.back().last) + 1;
    if (follows) listed_.back().last = frame;
    else if (listed_.size() < MAX_LISTED && unlisted_ == 0) listed_.push_back({frame, frame, 0});
    else ++unlisted_;
    ++count_;
    last_ = frame;
}

std::string FrameNumbers::text() const {
    std::string text = one() ? "frame " : "frames ";
    for (size_t i = 0; i < listed_.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(listed_[i].first);
        if (listed_[i].last > listed_[i].first) text += "-" + std::to_string(listed_[i].last);
    }
    if (unlisted_ > 0) text += " and " + std::to_string(unlisted_) + " more up to frame " + std::to_string(last_);
    return text;
}

} // namespace qxanim::detail
