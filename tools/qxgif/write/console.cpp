// Messages and the progress line on stderr.
#include "console.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace qxtool {
namespace {

// Work shorter than this shows no progress line at all.
constexpr std::chrono::milliseconds PROGRESS_DELAY{500};
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};
// Carriage return, then erase to the end of the line.
constexpr const char *ERASE_LINE = "\r\033[K";

// A terminal that takes escape codes: not TERM=dumb, nor one without TERM.
bool progressTerminal() {
    if (!isatty(STDERR_FILENO)) return false;
    const char *term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// A closed stderr ends the process as SIGPIPE does. Where convert's
// interrupt guard blocks SIGPIPE, the write merely fails with EPIPE and the
// signal is raised for this thread alone, which the guard never sees: sent
// to the whole process, it reaches the guard, which removes the part files
// as for SIGINT.
void writeStderr(const char *text) {
    if (std::fputs(text, stderr) >= 0 && std::fflush(stderr) == 0) return;
    if (errno == EPIPE) kill(getpid(), SIGPIPE);
}

} // namespace

bool finishStandardOutput() {
    const bool flushed = std::fflush(stdout) == 0;
    // A failed flush sets errno; an earlier failed write left it as it was.
    const int error = errno;
    if (flushed && !std::ferror(stdout)) return true;
    writeStderr(("qxgif: cannot write standard output: " + std::string(std::strerror(error)) + "\n").c_str());
    return false;
}

std::string countOf(size_t n, const char *singular, const char *plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

Console::Console(size_t totalFiles, bool progress)
    : totalFiles_(totalFiles), done_(totalFiles), held_(totalFiles) {
    if (progress && progressTerminal()) progress_ = std::thread([this] { showProgress(); });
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
    writeLine(line);
}

void Console::fileMessage(size_t file, const std::string &line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file > first_ && file < totalFiles_) held_[file].push_back(line);
    else writeLine(line);
}

void Console::fileDone(size_t file) {
    ++files_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (file >= totalFiles_) return;
    done_[file] = true;
    while (first_ < totalFiles_ && done_[first_]) {
        ++first_;
        if (first_ < totalFiles_) writeHeld(first_);
    }
}

void Console::clearNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLine();
    for (size_t file = first_ + 1; file < totalFiles_; ++file) writeHeld(file);
}

void Console::writeLine(const std::string &line) {
    clearLine();
    writeStderr(("qxgif: " + line + "\n").c_str());
}

void Console::writeHeld(size_t file) {
    for (const std::string &line : held_[file]) writeLine(line);
    held_[file] = {};
}

void Console::clearLine() {
    if (!lineShown_) return;
    writeStderr(ERASE_LINE);
    lineShown_ = false;
}

void Console::showProgress() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_.wait_for(lock, PROGRESS_DELAY, [this] { return stopping_; })) return;
    while (!stopping_) {
        const std::string line = std::to_string(files_.load()) + " of " + countOf(totalFiles_, "file", "files") +
                                 ", " + countOf(frames_.load(), "frame", "frames") + ", " +
                                 countOf(rows_.load(std::memory_order_relaxed), "row", "rows");
        writeStderr((ERASE_LINE + std::string("qxgif: ") + line).c_str());
        lineShown_ = true;
        stopped_.wait_for(lock, PROGRESS_INTERVAL, [this] { return stopping_; });
    }
}

} // namespace qxtool
