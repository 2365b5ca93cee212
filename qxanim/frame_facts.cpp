// The walk keeps no descriptor flags: they are read again from the bytes
// just before the frame's data, or before its local table, whichever the
// descriptor's own bytes there show (its separator and geometry).
#include "frame_facts.h"

#include <cstring>

#include "frame_timing.h"
#include "gif_format.h"

namespace qxanim::detail {
namespace {

constexpr int64_t DESCRIPTOR_BYTES = qxgif::IMAGE_DESCRIPTOR_BYTES;
constexpr int LARGEST_TABLE_SIZE_FIELD = 7;

void putLe16(uint8_t *at, int32_t value) {
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t((value >> 8) & 0xFF);
}

} // namespace

int descriptorFlags(InputStream &input, const BlockFrame &block) {
    if (block.dataOffset < 0) return -1;
    // The separator and the descriptor's geometry, as the walk read them.
    uint8_t expected[1 + DESCRIPTOR_BYTES - 1];
    expected[0] = qxgif::GIF_IMAGE_SEPARATOR;
    putLe16(expected + 1, block.left);
    putLe16(expected + 3, block.top);
    putLe16(expected + 5, block.width);
    putLe16(expected + 7, block.height);
    // No table (-1), then each size of one.
    for (int field = -1; field <= LARGEST_TABLE_SIZE_FIELD; ++field) {
        const int64_t table = field < 0 ? 0 : int64_t(qxgif::colorTableBytes(uint8_t(field)));
        const int64_t separatorAt = block.dataOffset - table - 1 - DESCRIPTOR_BYTES;
        if (separatorAt < 0) break;
        uint8_t bytes[1 + DESCRIPTOR_BYTES];
        if (input.readAt(separatorAt, bytes, sizeof bytes) != sizeof bytes) continue;
        if (std::memcmp(bytes, expected, sizeof expected) != 0) continue;
        const uint8_t flags = bytes[DESCRIPTOR_BYTES];
        const bool local = (flags & qxgif::COLOR_TABLE_FLAG) != 0;
        if (local ? table == int64_t(qxgif::colorTableBytes(flags)) : field < 0) return flags;
    }
    return -1;
}

namespace {

// The control's facts, and the local table's.
void addWalkFacts(qxanim::FrameInfo &info, const BlockFrame *block, InputStream &input) {
    if (block == nullptr) {
        info.playedDelayMs = playedDelayMs(0);
        return;
    }
    const int flags = descriptorFlags(input, *block);
    info.localPalette = flags >= 0 && (flags & qxgif::COLOR_TABLE_FLAG) != 0;
    info.delayCs = block->control.delay;
    info.playedDelayMs = playedDelayMs(block->control.delay);
    info.disposal = block->control.disposal;
    info.transparent = block->control.transparent;
}

} // namespace

qxanim::FrameInfo frameFacts(const FrameInfo &frame, const BlockFrame *block, InputStream &input) {
    qxanim::FrameInfo info;
    info.number = frame.number;
    info.left = frame.left;
    info.top = frame.top;
    info.width = frame.width;
    info.height = frame.height;
    info.interlaced = frame.interlaced;
    addWalkFacts(info, block, input);
    return info;
}

qxanim::FrameInfo frameFacts(int32_t number, const BlockFrame &block, InputStream &input) {
    qxanim::FrameInfo info;
    info.number = number;
    info.left = block.left;
    info.top = block.top;
    info.width = block.width;
    info.height = block.height;
    const int flags = descriptorFlags(input, block);
    info.interlaced = flags >= 0 && (flags & qxgif::INTERLACE_FLAG) != 0;
    addWalkFacts(info, &block, input);
    return info;
}

} // namespace qxanim::detail
