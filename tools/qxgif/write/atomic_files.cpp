// Part files and the interrupt that removes them.
#include "atomic_files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace qxtool {
namespace {

constexpr const char *PARTIAL_SUFFIX = ".part";
// Read and write for all, less the umask, as fopen makes files.
constexpr mode_t PART_FILE_MODE = 0666;
constexpr int SIGNAL_EXIT_BASE = 128;
// Sent by the guard to its own thread to end it; not an interrupt.
constexpr int STOP_SIGNAL = SIGUSR1;

sigset_t guardedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGPIPE);
    sigaddset(&set, STOP_SIGNAL);
    return set;
}

} // namespace

std::FILE *AtomicFiles::create(const std::string &path, std::string &why) {
    const std::string partial = path + PARTIAL_SUFFIX;
    // Made under the lock: an interrupt cannot come between the file's
    // making and its listing.
    std::lock_guard<std::mutex> lock(mutex_);
    // A new file each time, never one left over: whatever had the name (a
    // FIFO would block the open, and the lock with it) goes first.
    unlink(partial.c_str());
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PART_FILE_MODE);
    std::FILE *file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    open_.insert(partial);
    return file;
}

bool AtomicFiles::commit(std::FILE *file, const std::string &path, std::string &why) {
    const std::string partial = path + PARTIAL_SUFFIX;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(partial);
    if (closed && std::rename(partial.c_str(), path.c_str()) == 0) return true;
    why = std::strerror(closed ? errno : closeError);
    std::remove(partial.c_str());
    return false;
}

void AtomicFiles::discard(std::FILE *file, const std::string &path) {
    const std::string partial = path + PARTIAL_SUFFIX;
    std::fclose(file);
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(partial);
    std::remove(partial.c_str());
}

std::FILE *AtomicFiles::openForReading(const std::string &path, std::string &why) {
    std::FILE *file = std::fopen((path + PARTIAL_SUFFIX).c_str(), "rbe");
    if (file == nullptr) why = std::strerror(errno);
    return file;
}

void AtomicFiles::removeAllAndHold() {
    mutex_.lock(); // never released: the process ends next
    for (const std::string &partial : open_) unlink(partial.c_str());
}

struct InterruptGuard::State {
    AtomicFiles &parts;
    void (*beforeExit)(void *);
    void *context;
    sigset_t previous;
    std::atomic<bool> stopping{false};
    std::thread waiter;
};

InterruptGuard::InterruptGuard(AtomicFiles &parts, void (*beforeExit)(void *), void *context)
    : state_(new State{parts, beforeExit, context, {}, {}, {}}) {
    const sigset_t set = guardedSignals();
    pthread_sigmask(SIG_BLOCK, &set, &state_->previous);
    State *state = state_.get();
    state_->waiter = std::thread([state] {
        const sigset_t waited = guardedSignals();
        for (;;) {
            int signal = 0;
            if (sigwait(&waited, &signal) != 0) continue;
            if (signal == STOP_SIGNAL) {
                if (state->stopping) return;
                continue; // someone else's: not ours to act on
            }
            state->parts.removeAllAndHold();
            if (state->beforeExit != nullptr) state->beforeExit(state->context);
            _exit(SIGNAL_EXIT_BASE + signal);
        }
    });
}

InterruptGuard::~InterruptGuard() {
    state_->stopping = true;
    pthread_kill(state_->waiter.native_handle(), STOP_SIGNAL);
    state_->waiter.join();
    // A signal that came meanwhile stays pending and acts once unblocked.
    pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

} // namespace qxtool
