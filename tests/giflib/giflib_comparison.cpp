#include "giflib/giflib_comparison.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace reference {
namespace {

constexpr uint64_t NO_PARTING = std::numeric_limits<uint64_t>::max();
constexpr int MAX_CODE_BITS = 12;
constexpr int TABLE_SIZE = 1 << MAX_CODE_BITS;

// The pixels giflib's decoder gives, in storage order, before the first code
// at which the reader parts from it by design; NO_PARTING when there is
// none. Only the strings' lengths are followed, with giflib's own
// bookkeeping: the running code grows with every code read, the entry it
// names (less two) is defined once, and the width grows when it passes the
// width's range.
uint64_t pixelsBeforeParting(const Frame &f) {
    constexpr int SMALLEST_CODE_SIZE = 2;
    const int clear = 1 << f.minCodeSize, end = clear + 1, firstFree = clear + 2;
    std::vector<uint32_t> length(TABLE_SIZE, 0);
    std::vector<bool> defined(TABLE_SIZE, false);
    int bits = f.minCodeSize + 1, running = firstFree, previous = -1;
    int sinceReset = 0; // codes read since the data's start or the last clear
    uint64_t pixels = 0;
    const uint64_t available = uint64_t(f.codes.size()) * 8;
    for (uint64_t at = 0; at + uint64_t(bits) <= available;) {
        int code = 0;
        for (int k = 0; k < bits; ++k, ++at) code |= ((f.codes[size_t(at / 8)] >> (at % 8)) & 1) << k;
        // Below code size 2 giflib reads the second code after the start or a
        // clear at another width than the reader, whatever code it is.
        if (f.minCodeSize < SMALLEST_CODE_SIZE && ++sinceReset == 2) return pixels;
        if (running < TABLE_SIZE + 1 && ++running > (1 << bits) && bits < MAX_CODE_BITS) ++bits;
        if (code == clear) {
            bits = f.minCodeSize + 1;
            running = firstFree;
            previous = -1;
            sinceReset = 0;
            std::fill(defined.begin(), defined.end(), false);
            continue;
        }
        if (code == end) break;
        uint32_t stringLength = 1;
        if (code >= firstFree) {
            if (defined[size_t(code)]) {
                stringLength = length[size_t(code)];
            } else if (previous >= 0 && code == running - 2) {
                stringLength = (previous < firstFree ? 1 : length[size_t(previous)]) + 1;
            } else {
                return pixels; // a code above the next free entry
            }
        }
        const int entry = running - 2;
        if (previous >= 0 && entry < TABLE_SIZE && !defined[size_t(entry)]) {
            length[size_t(entry)] = (previous < firstFree ? 1 : length[size_t(previous)]) + 1;
            defined[size_t(entry)] = true;
        }
        pixels += stringLength;
        previous = code;
    }
    return NO_PARTING;
}

// Frame rows in the order the file stores them.
std::vector<int> storageOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int r = 0; r < height; ++r) rows.push_back(r);
        return rows;
    }
    static constexpr int FIRST[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int r = FIRST[pass]; r < height; r += STEP[pass]) rows.push_back(r);
    return rows;
}

} // namespace

Comparison compareWithGiflib(const host::DriveResult &ours, const Result &theirs,
                             const host::DriveResult *refilled) {
    Comparison c;
    auto mismatch = [&](size_t frame, const std::string &what) {
        c.mismatches.push_back("frame " + std::to_string(frame + 1) + ": " + what);
    };
    if (theirs.ok && ours.frames.size() != theirs.frames.size()) {
        c.mismatches.push_back("frame count " + std::to_string(ours.frames.size()) + " vs " +
                               std::to_string(theirs.frames.size()));
    }
    const size_t n = std::min(ours.frames.size(), theirs.frames.size());
    for (size_t i = 0; i < n; ++i) {
        const host::DrivenFrame &a = ours.frames[i];
        const Frame &b = theirs.frames[i];
        if (a.left != b.left || a.top != b.top || a.right - a.left != b.width || a.bottom - a.top != b.height) {
            mismatch(i, "geometry");
            continue;
        }
        if ((a.layout == 2) != b.interlaced) mismatch(i, "interlace");
        // The reader's palette holds the file's table, then whatever the
        // host put in the rest of the object palette.
        if (b.colorCount > 0 &&
            (a.palette.size() < b.colors.size() || !std::equal(b.colors.begin(), b.colors.end(), a.palette.begin()))) {
            mismatch(i, "palette");
        }
        const uint32_t mask = uint32_t(b.colorCount > 0 ? b.colorCount : theirs.screenTableEntries) - 1;
        const std::vector<uint8_t> pixels = a.pixels();
        if (pixels.size() != b.pixels.size()) {
            mismatch(i, "pixel count");
            continue;
        }
        uint64_t comparable = pixelsBeforeParting(b);
        if (comparable < b.pixels.size()) c.partlyComparedFrames.insert(int(i + 1));
        std::vector<uint8_t> otherFill;
        if (refilled != nullptr && i < refilled->frames.size()) otherFill = refilled->frames[i].pixels();
        if (otherFill.size() != pixels.size()) otherFill.clear();
        size_t wrong = 0;
        const size_t width = size_t(b.width);
        for (int row : storageOrder(b.height, b.interlaced)) {
            const size_t take = size_t(std::min<uint64_t>(width, comparable));
            comparable -= take;
            const bool partingRow = take < width && !otherFill.empty();
            for (size_t p = size_t(row) * width, last = p + take; p < last; ++p) {
                if ((b.pixels[p] & ~mask) != 0) c.maskedFrames.insert(int(i + 1));
                if (partingRow && otherFill[p] != pixels[p]) continue; // left with the host's fill
                if (pixels[p] != (b.pixels[p] & mask)) ++wrong;
            }
        }
        if (wrong > 0) mismatch(i, std::to_string(wrong) + " pixels differ");
    }
    return c;
}

} // namespace reference
