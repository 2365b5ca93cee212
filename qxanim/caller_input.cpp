// Reads of an application's Input, whole or to an error.
#include "caller_input.h"

#include <algorithm>
#include <vector>

namespace qxanim::detail {
namespace {

constexpr size_t SIZING_CHUNK = 64 * 1024;
constexpr const char *READ_FAILED = "the input's read failed";

} // namespace

std::shared_ptr<CallerInput> CallerInput::make(std::unique_ptr<Input> input, std::string &why) {
    if (input == nullptr) {
        why = "no input given";
        return nullptr;
    }
    int64_t size = input->size();
    if (size < 0) {
        std::vector<uint8_t> chunk(SIZING_CHUNK);
        size = 0;
        for (;;) {
            const int64_t got = input->read(size, chunk.data(), chunk.size());
            if (got < 0) {
                why = READ_FAILED;
                return nullptr;
            }
            if (got == 0) break;
            size += got;
        }
    }
    return std::make_shared<CallerInput>(std::move(input), size);
}

size_t CallerInput::readAt(int64_t offset, uint8_t *destination, size_t count, std::string &why) const {
    const std::lock_guard<std::mutex> lock(reading_);
    size_t done = 0;
    while (done < count) {
        const int64_t got = input_->read(offset + int64_t(done), destination + done, count - done);
        if (got < 0 && why.empty()) why = READ_FAILED;
        if (got <= 0) break;
        // An input that says it read more than it was asked is taken at the count asked.
        done += size_t(std::min<int64_t>(got, int64_t(count - done)));
    }
    return done;
}

} // namespace qxanim::detail
