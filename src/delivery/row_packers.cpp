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
constexpr int TOP_BIT_OF_BYTE = 7;
// Eight registers of 1-bit pixels, one bit of each byte apiece, are packed
// together: a block of 128 pixels shares one reversal.
constexpr uint32_t BIT_PLANES = 8;
constexpr uint32_t PLANE_BLOCK = WIDE_GROUP * BIT_PLANES;
constexpr int REVERSE_FOUR_LANES = _MM_SHUFFLE(0, 1, 2, 3);

inline __m128i loadSixteen(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

inline void storeLE16(uint8_t *p, int v) {
    const uint16_t bits = uint16_t(v);
    std::memcpy(p, &bits, sizeof bits);
}

// Byte j of each 8-byte half moves to byte 7 - j: `_mm_movemask_epi8` puts
// byte j's top bit at bit j, and pixel 0 belongs in bit 7 of its byte.
inline __m128i reverseBytesOfHalves(__m128i x) {
    const __m128i lanes = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, REVERSE_FOUR_LANES), REVERSE_FOUR_LANES);
    return _mm_or_si128(_mm_slli_epi16(lanes, 8), _mm_srli_epi16(lanes, 8));
}

// Sixteen pixels, each masked to its bit, into two bytes. The 16-bit shift
// moves each byte's low bit to its top bit; what it carries into the high
// byte stays below that byte's top bit.
inline void packSixteenBits(const uint8_t *p, uint8_t *out) {
    const __m128i tops = _mm_slli_epi16(loadSixteen(p), TOP_BIT_OF_BYTE);
    storeLE16(out, _mm_movemask_epi8(reverseBytesOfHalves(tops)));
}

// Pixels 16k to 16k + 15, each masked to its bit, at bit 7 - k of their bytes.
template <int K> inline __m128i bitPlane(const uint8_t *p) {
    const __m128i bits = _mm_and_si128(loadSixteen(p + WIDE_GROUP * K), _mm_set1_epi8(1));
    return _mm_slli_epi16(bits, TOP_BIT_OF_BYTE - K);
}

// Plane K's sixteen pixels, shifted to the top bits, into two bytes.
template <int K> inline void storeBitPlane(__m128i planes, uint8_t *out) {
    storeLE16(out + 2 * K, _mm_movemask_epi8(_mm_slli_epi16(planes, K)));
}

// 128 pixels, each masked to its bit, into sixteen bytes.
inline void packPlaneBlock(const uint8_t *p, uint8_t *out) {
    const __m128i low = _mm_or_si128(_mm_or_si128(bitPlane<0>(p), bitPlane<1>(p)),
                                     _mm_or_si128(bitPlane<2>(p), bitPlane<3>(p)));
    const __m128i high = _mm_or_si128(_mm_or_si128(bitPlane<4>(p), bitPlane<5>(p)),
                                      _mm_or_si128(bitPlane<6>(p), bitPlane<7>(p)));
    const __m128i planes = reverseBytesOfHalves(_mm_or_si128(low, high));
    storeBitPlane<0>(planes, out);
    storeBitPlane<1>(planes, out);
    storeBitPlane<2>(planes, out);
    storeBitPlane<3>(planes, out);
    storeBitPlane<4>(planes, out);
    storeBitPlane<5>(planes, out);
    storeBitPlane<6>(planes, out);
    storeBitPlane<7>(planes, out);
}

// Sixteen pixels, each masked to its nibble, into eight bytes: in each
// 16-bit lane the even pixel moves up a nibble and the odd one down a byte.
inline void packSixteenNibbles(const uint8_t *p, uint8_t *out) {
    const __m128i x = _mm_and_si128(loadSixteen(p), _mm_set1_epi8(0x0F));
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(x, 4), _mm_srli_epi16(x, 8));
    const __m128i bytes = _mm_packus_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0x00FF)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), bytes);
}

// Thirty-two pixels, each masked to its nibble, into sixteen bytes: the
// even pixels and the odd ones close up into a register each (an odd pixel
// is a whole byte after the shift, which the pack keeps, so it is masked
// after), then each even one moves up a nibble.
inline void packThirtyTwoNibbles(const uint8_t *p, uint8_t *out) {
    const __m128i first = loadSixteen(p);
    const __m128i second = loadSixteen(p + WIDE_GROUP);
    const __m128i evenPixel = _mm_set1_epi16(0x000F);
    const __m128i even = _mm_packus_epi16(_mm_and_si128(first, evenPixel), _mm_and_si128(second, evenPixel));
    const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
    const __m128i bytes = _mm_or_si128(_mm_slli_epi16(even, 4), _mm_and_si128(odd, _mm_set1_epi8(0x0F)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
}
#endif

} // namespace

void packGIFrow1(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask) {
    uint32_t done = 0; // pixels packed so far, a multiple of GROUP
#if defined(QXGIF_PACK_WITH_SSE2)
    for (; done + PLANE_BLOCK <= count; done += PLANE_BLOCK) packPlaneBlock(pixels + done, out + done / 8);
    for (; done + WIDE_GROUP <= count; done += WIDE_GROUP) packSixteenBits(pixels + done, out + done / 8);
#endif
    for (; done + GROUP <= count; done += GROUP) out[done / 8] = packEightBits(pixels + done);
    const uint32_t rest = count - done;
    if (rest == 0) return;
    uint8_t byte = 0;
    // Each pixel is masked to its bit, so a stale value never spills over.
    for (uint32_t k = 0; k < rest; ++k) byte = uint8_t(byte | ((pixels[done + k] & 1u) << (7 - k)));
    out[done / 8] = uint8_t(byte & lastByteMask);
}

void packGIFrow4(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask) {
    uint32_t done = 0; // pixels packed so far, a multiple of GROUP
#if defined(QXGIF_PACK_WITH_SSE2)
    for (; done + 2 * WIDE_GROUP <= count; done += 2 * WIDE_GROUP) packThirtyTwoNibbles(pixels + done, out + done / 2);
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
