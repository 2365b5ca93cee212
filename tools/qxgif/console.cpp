// Messages and the progress line on stderr.
#include "console.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace qxtool {
namespace {

// Work shorter than this shows no progress line at all.
constexpr std::chrono::milliseconds PROGRESS_DELAY{500};
// Redraws go by time, not by the counters, so workers counting rows never wait for the terminal.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};
// Carriage return, then erase to the end of the line.
constexpr const char *ERASE_LINE = "\r\033[K";

// A terminal that takes escape codes: not TERM=dumb, nor one without TERM.
bool progressTerminal() {
    if (!isatty(STDERR_FILENO)) return false;
    const char *term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

} // namespace

std::string countOf(size_t n, const char *singular, const char *plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// The thread uses the mutex, the condition and the flags at once; progress_ is declared last in
// the class so that they exist before it starts.
Console::Console(size_t totalFiles, bool progress) : totalFiles_(totalFiles) {
    if (progress && progressTerminal()) progress_ = std::thread([this] { showProgress(); });
}

Console::~Console() {
    {
        // Set under the mutex, so the progress thread cannot miss the wake-up between testing the
        // flag and going to sleep. The lock is released before the join, because that thread needs
        // it to leave its wait.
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

// Takes the mutex itself, so it must not be called with it held; clearLine is for that.
void Console::clearNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLine();
}

// Writes nothing unless a progress line is showing, which keeps escape codes out of a redirected
// stderr.
void Console::clearLine() {
    if (!lineShown_) return;
    std::fputs(ERASE_LINE, stderr);
    std::fflush(stderr);
    lineShown_ = false;
}

void Console::showProgress() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting releases the mutex, so messages get through meanwhile. True means the work ended
    // within the delay, and nothing was drawn.
    if (stopped_.wait_for(lock, PROGRESS_DELAY, [this] { return stopping_; })) return;
    while (!stopping_) {
        const std::string line = std::to_string(files_.load()) + " of " + countOf(totalFiles_, "file", "files") +
                                 ", " + countOf(frames_.load(), "frame", "frames") + ", " +
                                 countOf(rows_.load(std::memory_order_relaxed), "row", "rows");
        // Erased first, as the new text may be shorter than the old.
        std::fprintf(stderr, "%sqxgif: %s", ERASE_LINE, line.c_str());
        std::fflush(stderr);
        lineShown_ = true;
        stopped_.wait_for(lock, PROGRESS_INTERVAL, [this] { return stopping_; });
    }
}

} // namespace qxtool
