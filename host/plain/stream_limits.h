// Internal to the plain stream: the limits its kinds share.
#ifndef QXGIF_HOST_STREAM_LIMITS_H
#define QXGIF_HOST_STREAM_LIMITS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// The reader's offsets are 32-bit: its `tell` cannot name a byte beyond.
constexpr int64_t MAX_STREAM_BYTES = INT32_MAX;
// One read from a file serves many of the reader's reads of 1 to 768 bytes.
constexpr size_t STREAM_CHUNK_BYTES = 64 * 1024;

inline std::string tooLarge(int64_t size) {
    return "file of " + std::to_string(size) + " bytes is too large: the reader's offsets end at 2 GiB";
}

} // namespace host

#endif
