// An application's Input as the bytes the reader and the walks read: a
// plain host source, so that every session over the file reads it the same
// way as a file. The reads of the library's threads are taken one at a
// time, so the application's read() is never called twice at once.
#ifndef QXANIM_CALLER_INPUT_H
#define QXANIM_CALLER_INPUT_H

#include <memory>
#include <mutex>
#include <string>

#include "byte_source.h"
#include "qxanim/qxanim.h"

namespace qxanim::detail {

class CallerInput : public host::ByteSource {
public:
    // Null, with `why`, when the input's length cannot be had: one that
    // cannot tell it is read through once to find its end.
    static std::shared_ptr<CallerInput> make(std::unique_ptr<Input> input, std::string &why);
    explicit CallerInput(std::unique_ptr<Input> input, int64_t size) : input_(std::move(input)), size_(size) {}

    int64_t size() const override { return size_; }
    size_t readAt(int64_t offset, uint8_t *destination, size_t count, std::string &why) const override;

private:
    mutable std::mutex reading_;
    std::unique_ptr<Input> input_;
    int64_t size_;
};

} // namespace qxanim::detail

#endif
