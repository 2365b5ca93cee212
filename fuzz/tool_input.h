// The input of qxgif's own fuzz target: a flags byte, the length of a
// --frames text, the text, then the GIF. The flags choose info or convert
// and their options.
#ifndef QXGIF_FUZZ_TOOL_INPUT_H
#define QXGIF_FUZZ_TOOL_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

enum ToolFlag : uint8_t {
    TOOL_PAD = 1,
    TOOL_COALESCE = 2,
    TOOL_SHEET = 4,
    TOOL_INFO_ONLY = 8, // the info report only, not the conversion
    TOOL_THREADS = 16,  // and 32: 1 + (flags >> 4 & 3) threads for the file's frames
    TOOL_WEBP = 64,     // --to webp
    TOOL_APNG = 128,    // --to apng (with TOOL_WEBP: webp)
};
constexpr uint8_t TOOL_THREAD_SHIFT = 4;
constexpr uint8_t TOOL_THREAD_MASK = 3;
// Longest --frames text an input holds.
constexpr size_t TOOL_MAX_FRAMES_TEXT = 31;

struct ToolInput {
    uint8_t flags = 0;
    std::string frames; // empty: no --frames
    const uint8_t *gif = nullptr;
    size_t gifSize = 0;
};

ToolInput decodeToolInput(const uint8_t *data, size_t size);
std::vector<uint8_t> encodeToolInput(uint8_t flags, const std::string &frames, const uint8_t *gif, size_t size);

} // namespace fuzz

#endif
