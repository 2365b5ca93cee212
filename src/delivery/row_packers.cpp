// Row packers: pixel indices, one byte each, into 1, 4 or 8 bits per pixel.
#include <cstring>

#include "row_packers.h"

// SSE2 is there on every x86-64 machine and in the x86 builds (-msse2).
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QXGIF_PACK_WITH_SSE2 1
#endif

namespace qxgif {
namespace {

// Eight pixels are packed at a time from one 64-bit word, byte i of the
// word pixel i: the reader builds only for little-endian machines (the LZW
// decoder refuses any other).
constexpr uint32_t GROUP = 8;
constexpr uint64_t LOW_BIT_OF_EACH_BYTE = 0x0101010101010101ull;
constexpr uint64_t LOW_NIBBLE_OF_EACH_BYTE = 0x0F0F0F0F0F0F0F0Full;
constexpr uint64_t EVEN_BYTES = 0x00FF00FF00FF00FFull;
constexpr uint64_t EVEN_HALVES = 0x0000FFFF0000FFFFull;
constexpr uint64_t LOW_HALF = 0x00000000FFFFFFFFull;
// Multiplying the eight 0/1 bytes by this puts pixel i at bit 63 - i; no
// two partial products share a bit, so nothing carries.
constexpr uint64_t GATHER_BITS_MSB_FIRST = 0x8040201008040201ull;
constexpr uint32_t TOP_BYTE_SHIFT = 56;

inline uint64_t loadPixels(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLE32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Eight pixels, each masked to its bit, into one byte, pixel 0 in bit 7.
inline uint8_t packEightBits(const uint8_t *p) {
    return uint8_t(((loadPixels(p) & LOW_BIT_OF_EACH_BYTE) * GATHER_BITS_MSB_FIRST) >> TOP_BYTE_SHIFT);
}

// Eight pixels, each masked to its nibble, into four bytes, the even pixel
// of each pair in the high nibble.
inline void packEightNibbles(const uint8_t *p, uint8_t *out) {
    const uint64_t x = loadPixels(p) & LOW_NIBBLE_OF_EACH_BYTE;
    // Byte 2k becomes pixel 2k << 4 | pixel 2k + 1; then the even bytes close up.
    uint64_t y = ((x << 4) | (x >> 8)) & EVEN_BYTES;
    y = (y | (y >> 8)) & EVEN_HALVES;
    y = (y | (y >> 16)) & LOW_HALF;
    storeLE32(out, uint32_t(y));
}

#if defined(QXGIF_PACK_WITH_SSE2)
constexpr uint32_t WIDE_GROUP = 16;

// Sixteen pixels, each masked to its nibble, into eight bytes: in each
// 16-bit lane the even pixel moves up a nibble and the odd one down a byte.
inline void packSixteenNibbles(const uint8_t *p, uint8_t *out) {
    const __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), _mm_set1_epi8(0x0F));
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(x, 4), _mm_srli_epi16(x, 8));
    const __m128i bytes = _mm_packus_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0x00FF)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), bytes);
}
#endif

} // namespace

void packGIFrow1(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask) {
    const uint32_t whole = count / 8;
    for (uint32_t i = 0; i < whole; ++i) out[i] = packEightBits(pixels + GROUP * i);
    const uint32_t rest = count % 8;
    if (rest == 0) return;
    uint8_t byte = 0;
    // Each pixel is masked to its bit, so a stale value never spills over.
    for (uint32_t k = 0; k < rest; ++k) byte = uint8_t(byte | ((pixels[8 * whole + k] & 1u) << (7 - k)));
    out[whole] = uint8_t(byte & lastByteMask);
}

void packGIFrow4(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask) {
    uint32_t done = 0; // pixels packed so far, a multiple of GROUP
#if defined(QXGIF_PACK_WITH_SSE2)
    for (; done + WIDE_GROUP <= count; done += WIDE_GROUP) packSixteenNibbles(pixels + done, out + done / 2);
#endif
    for (; done + GROUP <= count; done += GROUP) packEightNibbles(pixels + done, out + done / 2);
    const uint32_t whole = count / 2;
    for (uint32_t i = done / 2; i < whole; ++i) {
        out[i] = uint8_t(((pixels[2 * i] & 0x0Fu) << 4) | (pixels[2 * i + 1] & 0x0Fu));
    }
    if (count % 2 == 0) return;
    out[whole] = uint8_t(((pixels[2 * whole] & 0x0Fu) << 4) & lastByteMask);
}

// Eight bits a pixel: the row as it is; no last byte to mask.
void copyGIFrow8(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t) {
    if (count > 0) std::memcpy(out, pixels, count);
}

} // namespace qxgif
