// Files being written go under a temporary name, NAME.part, and are renamed
// into place when complete, so no reader of DIR ever sees half a PNG. The
// set of those still open is kept here, so that an interrupt can remove
// them before the process ends.
#ifndef QXGIF_TOOL_ATOMIC_FILES_H
#define QXGIF_TOOL_ATOMIC_FILES_H

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace qxtool {

class AtomicFiles {
public:
    // Opens PATH.part for writing; null with `why` set to the system's reason.
    std::FILE *create(const std::string &path, std::string &why);
    // Closes the file and renames it to PATH; false with `why` set.
    bool commit(std::FILE *file, const std::string &path, std::string &why);
    // Closes the file and removes it.
    void discard(std::FILE *file, const std::string &path);
    // PATH.part, still being written, opened for reading at its start
    // (flushed first by its writer); null with `why` set.
    std::FILE *openForReading(const std::string &path, std::string &why);
    // Removes every file still being written and keeps the lock, so no new
    // one is made: for the interrupt, right before the process ends.
    void removeAllAndHold();

private:
    std::mutex mutex_;
    std::set<std::string> open_; // the .part names
};

// Until it is destroyed, SIGINT, SIGTERM and SIGPIPE go to a thread of
// their own, which removes the part files and ends the process with 128 +
// the signal's number (130, 143, 141), after `beforeExit` (clearing a
// progress line). Made before any other thread, which all inherit the
// blocked signals. A write to a closed pipe raises SIGPIPE in the writing
// thread only, where it stays blocked: the writer sees EPIPE and has to
// pass the signal on to the process (see Console).
class InterruptGuard {
public:
    InterruptGuard(AtomicFiles &parts, void (*beforeExit)(void *), void *context);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qxtool

#endif
