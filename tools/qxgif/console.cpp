// Messages and the progress line on stderr.
#include "console.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace qxtool {
namespace {

// Work shorter than this shows no progress line at all.
constexpr std::chrono::milliseconds PROGRESS_DELAY{500};
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};
// Carriage return, then erase to the end of the line.
constexpr const char *ERASE_LINE = "\r\033[K";

} // namespace

Console::Console(size_t totalFiles, bool progress) : totalFiles_(totalFiles) {
    if (progress && isatty(STDERR_FILENO)) progress_ = std::thread([this] { showProgress(); });
}

Console::~Console() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (progress_.joinable()) progress_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    clearLine();
}

void Console::message(const std::string &line) {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLine();
    std::fprintf(stderr, "qxgif: %s\n", line.c_str());
    std::fflush(stderr);
}

void Console::clearLine() {
    if (!lineShown_) return;
    std::fputs(ERASE_LINE, stderr);
    std::fflush(stderr);
    lineShown_ = false;
}

void Console::showProgress() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_.wait_for(lock, PROGRESS_DELAY, [this] { return stopping_; })) return;
    while (!stopping_) {
        std::fprintf(stderr, "%sqxgif: %zu of %zu files, %zu frames", ERASE_LINE, files_.load(), totalFiles_,
                     frames_.load());
        std::fflush(stderr);
        lineShown_ = true;
        stopped_.wait_for(lock, PROGRESS_INTERVAL, [this] { return stopping_; });
    }
}

} // namespace qxtool
