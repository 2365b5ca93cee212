// Taking the tool fuzzer's input apart and putting it together.
#include "tool_input.h"

#include <algorithm>

namespace fuzz {

ToolInput decodeToolInput(const uint8_t *data, size_t size) {
    ToolInput in;
    // Under two bytes there is no header: flags stay 0 and gif null.
    if (size < 2) return in;
    in.flags = data[0];
    // Any length byte is usable: 40 becomes 40 % 32 = 8, then at most the bytes left.
    const size_t length = std::min<size_t>({size_t(data[1]) % (TOOL_MAX_FRAMES_TEXT + 1), size - 2});
    in.frames.assign(reinterpret_cast<const char *>(data + 2), length);
    // Points into data, which must outlive the result.
    in.gif = data + 2 + length;
    in.gifSize = size - 2 - length;
    return in;
}

std::vector<uint8_t> encodeToolInput(uint8_t flags, const std::string &frames, const uint8_t *gif, size_t size) {
    // At 31 characters or fewer, the length survives the decoder's modulo 32.
    const std::string text = frames.substr(0, TOOL_MAX_FRAMES_TEXT);
    std::vector<uint8_t> out(2 + text.size() + size);
    out[0] = flags;
    out[1] = uint8_t(text.size());
    std::copy(text.begin(), text.end(), out.begin() + 2);
    std::copy(gif, gif + size, out.begin() + 2 + std::ptrdiff_t(text.size()));
    return out;
}

} // namespace fuzz
