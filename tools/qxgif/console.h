// stderr for the worker threads: one message line at a time, and, when asked
// for, a progress line (files and frames done) while stderr is a terminal and
// the work lasts more than a moment. Nothing but the messages when it is not
// a terminal.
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
    void frameDone() { ++frames_; }
    void fileDone() { ++files_; }

private:
    void showProgress();
    void clearLine(); // with mutex_ held

    const size_t totalFiles_;
    std::atomic<size_t> files_{0};
    std::atomic<size_t> frames_{0};
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    bool lineShown_ = false;
    std::thread progress_;
};

} // namespace qxtool

#endif
