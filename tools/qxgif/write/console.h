// stderr for the worker threads: one message line at a time, and, when asked
// for, a progress line (files, frames and rows done) while stderr is a
// terminal that takes escape codes and the work lasts more than a moment.
// Nothing but the messages otherwise. The lines about the files come in the
// files' order, each file's together, whatever order they finish in: those
// of the first file not yet done at once, the others' held until every file
// before theirs is done.
#ifndef QXGIF_TOOL_CONSOLE_H
#define QXGIF_TOOL_CONSOLE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxtool {

class Console {
public:
    Console(size_t totalFiles, bool progress);
    ~Console(); // stops the progress line and clears it
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // A line of no file's; "qxgif: " and a newline are added.
    void message(const std::string &line);
    // A line about the file at `file` in the order given.
    void fileMessage(size_t file, const std::string &line);
    void rowDone() { rows_.fetch_add(1, std::memory_order_relaxed); }
    void frameDone() { ++frames_; }
    void fileDone(size_t file);
    // Clears the progress line and writes the lines held, at once: the
    // process is about to end.
    void clearNow();

private:
    void showProgress();
    // With mutex_ held:
    void clearLine();
    void writeLine(const std::string &line);
    void writeHeld(size_t file);

    const size_t totalFiles_;
    std::atomic<size_t> files_{0};
    std::atomic<size_t> frames_{0};
    std::atomic<size_t> rows_{0};
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    bool lineShown_ = false;
    size_t first_ = 0;                         // the first file not done, whose lines go out at once
    std::vector<bool> done_;                   // per file
    std::vector<std::vector<std::string>> held_; // per file after first_
    std::thread progress_;
};

// What one file's conversion says, in that file's place in the order.
class FileConsole {
public:
    FileConsole(Console &console, size_t file) : console_(console), file_(file) {}
    void message(const std::string &line) { console_.fileMessage(file_, line); }
    void rowDone() { console_.rowDone(); }
    void frameDone() { console_.frameDone(); }

private:
    Console &console_;
    size_t file_;
};

// Flushes standard output; false, said on stderr with the system's reason,
// when some of what was written there was lost (closed, or a full disk).
bool finishStandardOutput();

// "1 frame", "2 frames".
std::string countOf(size_t n, const char *singular, const char *plural);

} // namespace qxtool

#endif
