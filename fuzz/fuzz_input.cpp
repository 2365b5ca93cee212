// Option bytes of a fuzz input, both ways.
#include "fuzz_input.h"

#include <algorithm>

#include "short_codes_check.h"

namespace fuzz {
namespace {

// Byte 0: flag bits.
constexpr uint8_t PAD_FLAG_BITS = 0x03;
constexpr uint8_t HEADER_WORDS_BIT = 0x04;
constexpr uint8_t FAIL_ALL_FROM_BIT = 0x08;
constexpr uint8_t PREPARE_FAILS_BIT = 0x10;
constexpr uint8_t NO_PREPARE_BIT = 0x20;
constexpr uint8_t NO_FINISH_BIT = 0x40;
constexpr uint8_t LOWER_ROW_BYTES_BIT = 0x80;
// Byte positions of the other options.
constexpr size_t SELECT_FRAME_AT = 1; // signed: frames 0, -1 and beyond the count are tried too
constexpr size_t SELECT_IMAGE_AT = 2;
constexpr size_t SELECT_ROWS_AT = 3;
constexpr size_t FAIL_ALLOCATION_AT = 4; // 0: none, else the allocation's number
constexpr size_t CUT_AT = 5;             // two bytes, little-endian; 0: no cut
constexpr size_t FAIL_SEEK_AT = 7;       // 0: none, else 1 + successful seeks allowed
constexpr size_t DECODER_AT = 8;         // flag bits:
constexpr uint8_t PORTABLE_SHORT_CODES_BIT = 0x01; // the C++ loop of one-chunk strings, not the x86-64 one
constexpr uint8_t COMPARE_SHORT_CODES_BIT = 0x02;  // both loops, compared
// Absent value of the 64-bit fault fields. It has to be negative because 0 is a real setting for
// failSeekAfter: no seek may succeed.
constexpr int64_t NONE = -1;
constexpr int64_t MAX_BYTE = 0xFF;
constexpr int64_t MAX_CUT = 0xFFFF;

// Saturates instead of wrapping, so 300 is stored as 255 and not as 44, and a negative value as 0.
uint8_t low(int64_t value) { return uint8_t(std::clamp<int64_t>(value, 0, MAX_BYTE)); }

} // namespace

// Every byte string decodes to some set of choices, so no input is rejected. The GIF is not
// copied: in.gif points into data, which must outlive the result.
FuzzInput decodeFuzzInput(const uint8_t *data, size_t size) {
    uint8_t o[OPTION_BYTES] = {};
    // The copy stops at the shorter of the two lengths. Options the input doesn't reach keep the
    // zeros from the initialisation above.
    std::copy(data, data + std::min(size, OPTION_BYTES), o);
    FuzzInput in;
    HostChoices &c = in.choices;
    c.padFlag = o[0] & PAD_FLAG_BITS;
    c.viaHeaderWords = (o[0] & HEADER_WORDS_BIT) != 0;
    c.serviceFaults.failAllFrom = (o[0] & FAIL_ALL_FROM_BIT) != 0;
    c.streamFaults.prepareFails = (o[0] & PREPARE_FAILS_BIT) != 0;
    c.streamFaults.noPrepare = (o[0] & NO_PREPARE_BIT) != 0;
    c.streamFaults.noFinish = (o[0] & NO_FINISH_BIT) != 0;
    c.lowerRowBytes = (o[0] & LOWER_ROW_BYTES_BIT) != 0;
    // The cast brings the sign back: byte 0xFF selects frame -1, 0x80 frame -128.
    c.selectFrame = int8_t(o[SELECT_FRAME_AT]);
    c.selectDuringImage = o[SELECT_IMAGE_AT];
    c.rowsBeforeSelect = o[SELECT_ROWS_AT];
    c.serviceFaults.failAllocation = o[FAIL_ALLOCATION_AT] == 0 ? NONE : o[FAIL_ALLOCATION_AT];
    // Bytes 0x34, 0x12 give 0x1234, a cut after 4660.
    const int64_t cut = int64_t(o[CUT_AT]) | (int64_t(o[CUT_AT + 1]) << 8);
    c.streamFaults.cutAfter = cut == 0 ? NONE : cut;
    // The stored byte is one too high, which frees 0 to mean no failure: 1 gives 0, 3 gives 2.
    c.streamFaults.failSeekAfter = o[FAIL_SEEK_AT] == 0 ? NONE : int64_t(o[FAIL_SEEK_AT]) - 1;
    if ((o[DECODER_AT] & PORTABLE_SHORT_CODES_BIT) != 0) c.reader = portableShortCodesReader();
    in.compareShortCodeLoops = (o[DECODER_AT] & COMPARE_SHORT_CODES_BIT) != 0;
    // With nothing behind the options, gif stays null and gifSize 0.
    if (size > OPTION_BYTES) {
        in.gif = data + OPTION_BYTES;
        in.gifSize = size - OPTION_BYTES;
    }
    return in;
}

// Inverse of decodeFuzzInput; both share the layout constants, so a new option must be added to
// both.
std::vector<uint8_t> encodeFuzzInput(const HostChoices &c, const uint8_t *gif, size_t size, bool compareShortCodeLoops) {
    std::vector<uint8_t> out(OPTION_BYTES + size, 0);
    out[0] = uint8_t((c.padFlag & PAD_FLAG_BITS) | (c.viaHeaderWords ? HEADER_WORDS_BIT : 0) |
                     (c.serviceFaults.failAllFrom ? FAIL_ALL_FROM_BIT : 0) |
                     (c.streamFaults.prepareFails ? PREPARE_FAILS_BIT : 0) |
                     (c.streamFaults.noPrepare ? NO_PREPARE_BIT : 0) | (c.streamFaults.noFinish ? NO_FINISH_BIT : 0) |
                     (c.lowerRowBytes ? LOWER_ROW_BYTES_BIT : 0));
    // Clamped before narrowing, so frame 200 becomes 127 and not -56.
    out[SELECT_FRAME_AT] = uint8_t(int8_t(std::clamp<int32_t>(c.selectFrame, INT8_MIN, INT8_MAX)));
    out[SELECT_IMAGE_AT] = low(c.selectDuringImage);
    out[SELECT_ROWS_AT] = low(c.rowsBeforeSelect);
    out[FAIL_ALLOCATION_AT] = c.serviceFaults.failAllocation <= 0 ? 0 : low(c.serviceFaults.failAllocation);
    // Zero and below are both stored as 0, no cut. The upper limit keeps the high byte whole:
    // 70000 becomes 65535, stored as 0xFF, 0xFF.
    const int64_t cut = c.streamFaults.cutAfter <= 0 ? 0 : std::min(c.streamFaults.cutAfter, MAX_CUT);
    out[CUT_AT] = uint8_t(cut & MAX_BYTE);
    out[CUT_AT + 1] = uint8_t(cut >> 8);
    // Undoes the decoder's subtraction: 0 is stored as 1. From 254 up the byte stays 255, which
    // decodes to 254.
    out[FAIL_SEEK_AT] = c.streamFaults.failSeekAfter < 0 ? 0 : low(c.streamFaults.failSeekAfter + 1);
    // The start member alone identifies the reader.
    out[DECODER_AT] = uint8_t((c.reader.start == portableShortCodesReader().start ? PORTABLE_SHORT_CODES_BIT : 0) |
                              (compareShortCodeLoops ? COMPARE_SHORT_CODES_BIT : 0));
    std::copy_n(gif, size, out.begin() + OPTION_BYTES);
    return out;
}

} // namespace fuzz
