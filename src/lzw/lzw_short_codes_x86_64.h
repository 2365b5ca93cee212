// The loop of strings of one chunk in x86-64 assembly: the twin of
// takeShortCodesPortably (lzw_short_codes.h), code for code, with registers
// chosen by hand. GCC keeps some of the C++ loop's values on the stack
// whatever its form (19 loads and stores on the way of such a string); this
// loop keeps only the previous code and first pixel there, and reads the
// one's second byte (the prefix's high bits) and the other where they are
// needed: 18 fewer instructions a code, 5 to 7 % faster in all. Built only
// with QXGIF_LZW_ASM (x86-64 GCC and Clang); never in a 32-bit build.
#ifndef QXGIF_LZW_SHORT_CODES_X86_64_H
#define QXGIF_LZW_SHORT_CODES_X86_64_H

#include <cstddef>

#include "lzw_short_codes.h"

#if !defined(__x86_64__) || !defined(__GNUC__)
#error "the assembly loop is x86-64 GCC or Clang code: build without QXGIF_LZW_ASM"
#endif

namespace qxgif {
namespace lzw {
namespace {

// A code's bit offset: its byte (shift) and its bit in the byte (mask).
constexpr uint32_t BYTE_SHIFT = 3;
static_assert((1u << BYTE_SHIFT) == PIXEL_BITS, "bytes of 8 bits");
// A chunk's place is code x CHUNK_PIXELS, taken as code x (CHUNK_PIXELS + 1)
// - code, and a pixel's bit as its place x 8: both factors, and the entry
// word's size, must be index scales of the addressing modes.
static_assert(CHUNK_PIXELS + 1 == 8 && ENTRY_WORD_BYTES == 4, "index scales");
static_assert(PREFIX_HIGH_SHIFT % 8 == 0, "the prefix's high bits: a byte of the previous code");
// A chunk is stored as storeChunk stores it, two 4-byte stores of 32-bit
// registers, the second at CHUNK_HIGH_AT (its operand would be the 31st).
static_assert(CHUNK_HIGH_AT == CHUNK_PIXELS - 4, "the chunk's second store");

QXGIF_HOT void takeShortCodesInAsm(Blocks b, const ShortCodes &s) {
    Hot &h = s.h;
    // Read where they stand: their addresses need no register.
    uint8_t *const stop = s.stop;
    const uint32_t bitEnd = s.bitEnd;
    uint8_t *out = s.out;
    uint64_t at = s.bit;
    uint64_t nextFree = h.nextFree;
    uint64_t word = s.next.word;
    uint64_t chunk = s.next.chunk;
    uint64_t place = s.next.at;
    // Scratch, named in the loop (the operands' count is bounded): rax the
    // code, rsi its entry word, rdx its chunk, rcx the shift count and then
    // the string's length minus 1.
    __asm__ volatile(
        "1:\n\t"
        "cmp %[stop], %[out]\n\t"
        "jae 9f\n\t"
        "cmp %[bitEnd], %k[at]\n\t"
        "jae 9f\n\t"
        "cmp %c[maskAt](%[hot]), %k[nextFree]\n\t"
        "jae 9f\n\t"
        // the code at bit `at`
        "mov %k[at], %%eax\n\t"
        "shr %[byteShift], %%eax\n\t"
        "mov (%[base],%%rax), %%eax\n\t"
        "mov %k[at], %%ecx\n\t"
        "and $((1 << %c[byteShift]) - 1), %%ecx\n\t"
        "shr %%cl, %%eax\n\t"
        "and %c[maskAt](%[hot]), %%eax\n\t"
        "cmp %k[nextFree], %%eax\n\t"
        "ja 9f\n\t"
        "je 5f\n\t"
        "mov (%[words],%%rax,%c[wordScale]), %%esi\n\t"
        "lea (,%%rax,%c[chunkPixels] + 1), %%rcx\n\t"
        "sub %%rax, %%rcx\n\t"
        "mov (%[chunks],%%rcx), %%rdx\n\t"
        "2:\n\t"
        "mov %%esi, %%ecx\n\t"
        "shr %[lengthShift], %%ecx\n\t"
        "and %[fieldMask], %%ecx\n\t"
        "cmp $(%c[chunkPixels] - 1), %%ecx\n\t"
        "ja 9f\n\t"
        // the string, one store
        "mov %%rdx, (%[out])\n\t"
        "lea 1(%[out],%%rcx), %[out]\n\t"
        "add %c[sizeAt](%[hot]), %k[at]\n\t"
        // entry nextFree: the last string and this one's first pixel
        "mov %k[word], (%[words],%q[nextFree],%c[wordScale])\n\t"
        "imul %[chunkPixels], %q[nextFree], %q[word]\n\t"
        "mov %k[chunk], (%[chunks],%q[word])\n\t"
        "shr $((%c[chunkPixels] - 4) << %c[byteShift]), %q[chunk]\n\t"
        "mov %k[chunk], (%c[chunkPixels] - 4)(%[chunks],%q[word])\n\t"
        "add %q[word], %q[place]\n\t"
        "mov %%dl, (%[chunks],%q[place])\n\t"
        "movzbl (%c[prevAt] + (%c[prefixHighShift] >> %c[byteShift]))(%[hot]), %k[place]\n\t"
        "mov %b[place], %c[prefixHigh](%[words],%q[nextFree])\n\t"
        "add $1, %k[nextFree]\n\t"
        // the entry this string defines with the next: its length one more
        // and its link kept, or this code for its link where its last chunk
        // is full; the new last pixel's place without a branch
        "mov %%esi, %k[word]\n\t"
        "and $((1 << %c[prefixLowShift]) - 1), %k[word]\n\t"
        "add $(1 << %c[lengthShift]), %k[word]\n\t"
        "mov %k[word], %%esi\n\t"
        "and $(%c[fieldMask] << %c[lengthShift]), %%esi\n\t"
        "or %%eax, %%esi\n\t"
        "lea 1(%%rcx), %k[place]\n\t"
        "cmp $(%c[chunkPixels] - 1), %%ecx\n\t"
        "cmove %%esi, %k[word]\n\t"
        "mov $0, %%esi\n\t"
        "cmove %%esi, %k[place]\n\t"
        "mov %%eax, %%esi\n\t"
        "shl %[prefixLowShift], %%esi\n\t"
        "or %%esi, %k[word]\n\t"
        "mov %%rdx, %q[chunk]\n\t"
        "mov %%eax, %c[prevAt](%[hot])\n\t"
        "movzbl %%dl, %%esi\n\t"
        "mov %%esi, %c[firstAt](%[hot])\n\t"
        "jmp 1b\n\t"
        // a code not yet in the table: the entry it defines
        "5:\n\t"
        "lea (,%q[place],1 << %c[byteShift]), %%ecx\n\t"
        "mov $-1, %%rsi\n\t"
        "shl %%cl, %%rsi\n\t"
        "not %%rsi\n\t"
        "and %q[chunk], %%rsi\n\t"
        "mov %c[firstAt](%[hot]), %%edx\n\t"
        "shl %%cl, %%rdx\n\t"
        "or %%rsi, %%rdx\n\t"
        "mov %k[word], %%esi\n\t"
        "jmp 2b\n\t"
        "9:\n\t"
        : [at] "+r"(at), [out] "+r"(out), [nextFree] "+r"(nextFree), [word] "+r"(word), [chunk] "+r"(chunk),
          [place] "+r"(place)
        : [base] "r"(s.base), [words] "r"(wordTable(b)), [chunks] "r"(chunkTable(b)), [hot] "r"(&h),
          [stop] "m"(stop), [bitEnd] "m"(bitEnd),
          // where the state lies in Hot; the tables' layout and the entry
          // word's fields (the loop derives the rest as the C++ code does)
          [maskAt] "i"(offsetof(Hot, codeMask)), [sizeAt] "i"(offsetof(Hot, codeSize)),
          [prevAt] "i"(offsetof(Hot, prevCode)), [firstAt] "i"(offsetof(Hot, firstPixel)),
          [byteShift] "i"(BYTE_SHIFT), [wordScale] "i"(ENTRY_WORD_BYTES), [chunkPixels] "i"(CHUNK_PIXELS),
          [prefixHigh] "i"(PREFIX_HIGH_OFFSET), [lengthShift] "i"(LENGTH_SHIFT),
          [fieldMask] "i"(CODE_FIELD_MASK), [prefixLowShift] "i"(PREFIX_LOW_SHIFT),
          [prefixHighShift] "i"(PREFIX_HIGH_SHIFT)
        : "rax", "rcx", "rdx", "rsi", "cc", "memory");
    s.bit = uint32_t(at);
    s.out = out;
    h.nextFree = uint32_t(nextFree);
    s.next = NextEntry{uint32_t(word), chunk, uint32_t(place)};
}

} // namespace
} // namespace lzw
} // namespace qxgif

#endif
