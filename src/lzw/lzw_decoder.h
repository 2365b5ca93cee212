// The LZW decoder of GIF image data: codes from a range of bytes, pixels
// into an accumulator, as many as asked for. It knows nothing of sub-blocks
// or of the source it serves; the caller keeps the bytes coming.
#ifndef QXGIF_LZW_DECODER_H
#define QXGIF_LZW_DECODER_H

#include <cstdint>

#include "lzw_tables.h"

namespace qxgif {
namespace lzw {

// Why decode() stopped.
enum class Stop : uint8_t {
    Filled,    // the accumulator holds the pixels asked for
    NeedBytes, // fewer than 3 unread bytes: refill (to 3 or more, unless the data
               // has no more), then call again with `refilled` set
    EndCode,   // the end code was read
    Broken,    // too many strings dropped at the limit: take the data as ended
};

// The unread bytes. The 3 bytes after `end` may be read and must be
// readable; what they hold decides the bits of a code cut short.
struct Bytes {
    const uint8_t *next;
    const uint8_t *end;
    // Set by the caller after a refill: one code may then be read from
    // fewer than 3 bytes (the data's last).
    bool refilled;
};

// A string whose pixels did not all fit below the accumulator's limit: the
// rest is written when there is room, before any further code.
struct WaitingString {
    uint32_t length;     // pixels in the string; 0: none waits
    uint32_t done;       // pixels of it already in the accumulator
    Entry entry;         // a trusted string: its entry
    uint32_t code;       // an untrusted one: the code its classic walk starts at,
    int32_t extraPixel;  // the pixel after that walk (a code not yet in the table), or -1
    uint32_t definedCode; // the entry defined after the walk, TABLE_ENTRIES when none,
    uint32_t oldPrefix;  // and its classic prefix and last pixel before
    uint32_t oldSuffix;
};

struct Decoder {
    Blocks blocks;
    uint32_t codeSize;
    uint32_t initialCodeSize;
    uint32_t codeMask;
    uint32_t clearCode;
    uint32_t endCode;
    uint32_t firstFree;
    uint32_t nextFree;
    uint32_t bitOffset;  // bit of the next code in the byte at Bytes::next
    uint32_t prevCode;
    uint32_t firstPixel; // first pixel of the last string
    uint32_t pixelMask;
    uint32_t rowFill;    // pixels waiting in the accumulator
    uint32_t droppedStrings;
    bool expectRoot;     // the next code starts afresh (data start, after a clear)
    // A code beyond the table came since start: above the next entry, or
    // at or above the first entry where a root is due. Only damaged data
    // has one; decoding goes on all the same. Read by hosts that check data.
    bool beyondTable;
    // The last wide call made strings of 16 pixels or more on average.
    bool longStrings;
    // Strings of one chunk go to the C++ loop, not to its x86-64 assembly
    // twin (where that is built): set by a test or a fuzz input that checks
    // the one against the other on the same data. Kept by start, so that it
    // holds for every frame of a source; false (the assembly) in a decoder
    // made anew and in a zero-filled record.
    bool portableShortCodes = false;
    WaitingString waiting;
};

// The largest minimum code size whose codes fit 12 bits.
constexpr uint32_t MAX_MIN_CODE_SIZE = MAX_CODE_BITS - 1;

// Zero-fills the tables (at the start of a frame whose source decoded rows
// before), so places no code of the frame wrote read the same on every run
// and after any other frame.
void clearTables(Blocks blocks);
// Zero-fills only what decoding wrote since the tables were last zero-filled
// (by either function), across any number of frames and clear codes: the
// blocks are then byte for byte as clearTables leaves them, at a cost that
// follows the entries defined and the pixels held, not the tables' size.
// How far each reached is kept in the main block, so any Decoder may have
// run on them. Call it between frames, before start; the Decoder is left as
// it was, for start to make afresh.
void clearWritten(Blocks blocks);
// Starts a frame's data. False when the code size is beyond the decoder.
// Everything in the Decoder is made afresh but portableShortCodes.
bool start(Decoder &d, Blocks blocks, uint32_t minCodeSize, uint32_t pixelMask);
// Decodes until at least `want` pixels (at most LIMIT) wait in the
// accumulator, or says why not.
Stop decode(Decoder &d, Bytes &in, uint32_t want);

// The waiting pixels, first the next to deliver.
inline const uint8_t *pixels(const Decoder &d) { return accumulator(d.blocks); }
// Drops the first `count` waiting pixels (all when count is larger).
void consume(Decoder &d, uint32_t count);

} // namespace lzw
} // namespace qxgif

#endif
