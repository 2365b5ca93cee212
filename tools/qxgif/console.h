// stderr for the worker threads: one message line at a time, and, when asked
// for, a progress line (files, frames and rows done) while stderr is a
// terminal that takes escape codes and the work lasts more than a moment.
// Nothing but the messages otherwise.
#ifndef QXGIF_TOOL_CONSOLE_H
#define QXGIF_TOOL_CONSOLE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace qxtool {

class Console {
public:
    Console(size_t totalFiles, bool progress);
    ~Console(); // stops the progress line and clears it
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    void message(const std::string &line); // "qxgif: " and a newline are added
    void rowDone() { rows_.fetch_add(1, std::memory_order_relaxed); }
    void frameDone() { ++frames_; }
    void fileDone() { ++files_; }
    // Clears the progress line at once: the process is about to end.
    void clearNow();

private:
    void showProgress();
    void clearLine(); // with mutex_ held

    const size_t totalFiles_;
    std::atomic<size_t> files_{0};
    std::atomic<size_t> frames_{0};
    std::atomic<size_t> rows_{0};
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    bool lineShown_ = false;
    std::thread progress_;
};

// Flushes standard output; false, said on stderr with the system's reason,
// when some of what was written there was lost (closed, or a full disk).
bool finishStandardOutput();

// "1 frame", "2 frames".
std::string countOf(size_t n, const char *singular, const char *plural);

} // namespace qxtool

#endif
