// The API's class: opening in its three ways, and each call passed to the
// reader of the file.
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "animation_reader.h"
#include "caller_input.h"
#include "qxanim/qxanim.h"

namespace qxanim {
namespace {

using detail::AnimationReader;
using detail::InputStream;

// The reader's offsets are 32-bit: bytes beyond them cannot be read.
constexpr uint64_t MAX_INPUT_BYTES = INT32_MAX;
// The names messages give inputs that have no path.
constexpr const char *MEMORY_NAME = "memory";
constexpr const char *INPUT_NAME = "input";

// The origin opened by `opening` (false with why), then the file read
// over it; null with `error` when either fails. Nothing throws past it.
template <class Opening>
std::unique_ptr<AnimationReader> openOver(const std::string &name, const Options &options, Error &error, Opening opening) {
    // The try spans the origin's allocation, the opening step and the reader's construction.
    // AnimationReader::open guards only its start(), so an exception from building the reader
    // object itself ends here.
    try {
        auto origin = std::make_unique<InputStream>();
        std::string why;
        // Moving the origin makes the reader its owner. A refusal inside AnimationReader::open has
        // already filled `error`, so its null goes back as it is.
        if (opening(*origin, why)) return AnimationReader::open(std::move(origin), name, options, error);
        error.status = Status::cannotOpen;
        error.text = name + ": " + why;
    } catch (const std::bad_alloc &) {
        error.status = Status::tooLarge;
        error.text = name + ": out of memory";
    } catch (...) {
        error.status = Status::failed;
        error.text = name + ": opening was ended by an exception";
    }
    return nullptr;
}

} // namespace

// Defined only in this file, so the constructor and destructor that handle a unique_ptr to it
// stand below, where the type is complete.
struct Animation::State {
    std::unique_ptr<AnimationReader> reader;
};

Animation::Animation(std::unique_ptr<State> state) : state_(std::move(state)) {}
Animation::~Animation() = default;

// The lambda runs inside openOver, before it returns, so capturing by reference holds. On failure
// `opened.animation` stays null and `opened.error` says why.
Opened Animation::open(const std::string &path, const Options &options) {
    Opened opened;
    auto reader = openOver(path, options, opened.error, [&](InputStream &origin, std::string &why) {
        if (origin.openFile(path)) return true;
        // Read here because the origin belongs to openOver and is gone once that returns null.
        why = origin.openError();
        return false;
    });
    if (reader != nullptr) opened.animation.reset(new Animation(std::make_unique<State>(State{std::move(reader)})));
    return opened;
}

Opened Animation::open(const void *data, size_t bytes, const Options &options) {
    Opened opened;
    auto reader = openOver(MEMORY_NAME, options, opened.error, [&](InputStream &origin, std::string &why) {
        // Null is refused only with a size: null and 0 bytes go on as an empty input, left for the
        // reader to judge.
        if (data == nullptr && bytes > 0) {
            why = "no bytes given";
            return false;
        }
        // Widened to 64 bits so the comparison is the same whatever the width of size_t.
        // 2147483647 bytes pass, 2147483648 are refused.
        if (uint64_t(bytes) > MAX_INPUT_BYTES) {
            why = std::to_string(bytes) + " bytes are too many: the reader's offsets end at 2 GiB";
            return false;
        }
        origin.openMemory(static_cast<const uint8_t *>(data), bytes);
        return true;
    });
    if (reader != nullptr) opened.animation.reset(new Animation(std::make_unique<State>(State{std::move(reader)})));
    return opened;
}

Opened Animation::open(std::unique_ptr<Input> input, const Options &options) {
    Opened opened;
    auto reader = openOver(INPUT_NAME, options, opened.error, [&](InputStream &origin, std::string &why) {
        // There are two places to fail: make() writes its own reason into `why`, while a source
        // the origin refuses leaves its reason in openError().
        std::shared_ptr<detail::CallerInput> source = detail::CallerInput::make(std::move(input), why);
        if (source == nullptr) return false;
        if (origin.openSource(std::move(source))) return true;
        why = origin.openError();
        return false;
    });
    if (reader != nullptr) opened.animation.reset(new Animation(std::make_unique<State>(State{std::move(reader)})));
    return opened;
}

// These return references into the reader, good only while the Animation lives. What they refer to
// changes with later calls: info(), stored(), shown() and rows() each reset the error, and reading
// frames may add notes.
const Screen &Animation::screen() const { return state_->reader->screen(); }
const Error &Animation::error() const { return state_->reader->error(); }
const std::vector<Note> &Animation::notes() const { return state_->reader->notes(); }

Status Animation::info(int32_t number, FrameInfo &frame) { return state_->reader->info(number, frame); }
Status Animation::stored(int32_t number, StoredFrame &frame) { return state_->reader->stored(number, frame); }
Status Animation::shown(int32_t number, ShownFrame &frame, const ShowOptions &show) {
    return state_->reader->shown(number, frame, show);
}
Status Animation::rows(int32_t number, const std::function<bool(int32_t, const uint8_t *, bool)> &row) {
    return state_->reader->rows(number, row);
}

} // namespace qxanim
