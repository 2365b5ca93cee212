// Parsing and resolving --frames lists.
#include "frame_list.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qxtool {
namespace {

// One bound at `text[at]`: digits, or '-' and digits; advances `at`.
bool parseBound(const std::string &text, size_t &at, FrameBound &bound) {
    bound.fromEnd = at < text.size() && text[at] == '-';
    if (bound.fromEnd) ++at;
    const char *begin = text.data() + at, *end = text.data() + text.size();
    int32_t value = 0;
    const auto result = std::from_chars(begin, end, value);
    // from_chars takes a minus sign of its own, so "--3" yields -3 here and fails the test for
    // values below 1, as 0 does. Empty text and numbers too large for int32_t come back as an
    // error in ec, which is tested before *begin is read.
    if (result.ec != std::errc() || result.ptr == begin || *begin == '+' || value < 1) return false;
    at += size_t(result.ptr - begin);
    bound.count = value;
    return true;
}

// Tells the three forms apart by what is left after the first bound. "-3--1" reads as 3 from the
// end, the separating dash, then 1 from the end.
bool parseItem(const std::string &text, FrameItem &item) {
    item.text = text;
    size_t at = 0;
    if (!parseBound(text, at, item.first)) return false;
    // A single number becomes a range of one frame, so chooseFrames() needs no case for it.
    item.last = item.first;
    if (at == text.size()) return true;
    if (text[at] != '-') return false;
    ++at;
    if (at == text.size()) {
        item.toEnd = true;
        return true;
    }
    return parseBound(text, at, item.last) && at == text.size();
}

} // namespace

// Stops at the first word that does not parse. An empty word, as in "1,,2" or after a trailing
// comma, is refused too, so success leaves at least one item. A failure leaves the list empty,
// which all() reads as every frame, so the result must be checked before the list is used.
bool parseFrameList(const std::string &text, FrameList &list, std::string &error) {
    list.items.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        FrameItem item;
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
    if (list.all()) {
        for (int32_t n = 1; n <= frameCount; ++n) choice.numbers.push_back(n);
        return choice;
    }
    const auto inFile = [frameCount](int64_t n) { return n >= 1 && n <= frameCount; };
    for (const FrameItem &item : list.items) {
        // With 10 frames, "-3--1" becomes 8 to 10, while "-1-2" becomes 10 to 2, runs backwards
        // and goes to `absent`.
        const int64_t first = item.first.in(frameCount);
        const int64_t last = item.toEnd ? frameCount : item.last.in(frameCount);
        if (!inFile(first) || !inFile(last) || last < first) {
            choice.absent.push_back(item.text);
            continue;
        }
        for (int64_t n = first; n <= last; ++n) choice.numbers.push_back(int32_t(n));
    }
    // Items may overlap and come in any order: "4,2-5" collects 4, 2, 3, 4, 5 and ends as 2, 3, 4,
    // 5. unique() drops only equal neighbours, so the sort has to come first.
    std::sort(choice.numbers.begin(), choice.numbers.end());
    choice.numbers.erase(std::unique(choice.numbers.begin(), choice.numbers.end()), choice.numbers.end());
    return choice;
}

std::string absentFramesText(const std::vector<std::string> &absent, int32_t frameCount) {
    std::string items;
    for (const std::string &a : absent) items += (items.empty() ? "" : ", ") + a;
    const int32_t count = std::max(0, frameCount);
    return "--frames " + items + ": no such " + (absent.size() == 1 ? "frame" : "frames") + " in " +
           std::to_string(count) + (count == 1 ? " frame" : " frames");
}

std::string frameNumbersText(const std::vector<int32_t> &numbers) {
    std::string text = numbers.size() == 1 ? "frame " : "frames ";
    // Each turn writes one run of consecutive numbers: for 1, 2, 3, 7 the first covers positions 0
    // to 2 as "1-3", the next position 3 as "7".
    for (size_t i = 0; i < numbers.size();) {
        size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        if (i > 0) text += ", ";
        text += std::to_string(numbers[i]);
        if (last > i) text += "-" + std::to_string(numbers[last]);
        i = last + 1;
    }
    return text;
}

} // namespace qxtool
