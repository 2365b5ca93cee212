// Under Wine on 32-bit x86, a process that ends while one of its threads is
// still starting can die by SIGSEGV: the end of the process sends that
// thread SIGQUIT, and Wine's signal handler loads the thread's %gs from a
// field that Wine fills only later in the thread's start (docs/windows.md).
// GoogleTest on Windows starts such a thread, the watcher of its
// thread-local values, when a thread first touches one (SCOPED_TRACE does),
// so a program that runs one short test can end before the watcher has
// started. Compiled into every GoogleTest program of the Windows build,
// this holds the end of the process, under Wine only, until every thread of
// the process has started.
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Threads that have started and not ended. The loader reports a thread's
// start (DLL_THREAD_ATTACH) from the thread itself, after Wine's own set-up
// of it.
std::atomic<long> startedThreads{0};

void NTAPI countThread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) startedThreads.fetch_add(1);
    if (reason == DLL_THREAD_DETACH) startedThreads.fetch_sub(1);
}

// -1 when the system cannot say.
long threadsOfThisProcess() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    long count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// On Windows the loader may keep worker threads that report no start, and
// the fault is Wine's: only Wine gets the wait.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A thread made suspended and never resumed never starts: the exit goes on
// after this long, and says so.
constexpr ULONGLONG WAIT_LIMIT_MS = 10000;

void waitForStartingThreads() {
    const ULONGLONG since = GetTickCount64();
    for (;;) {
        const long threads = threadsOfThisProcess();
        // The main thread reports no start of its own.
        if (threads < 0 || threads <= 1 + startedThreads.load()) return;
        if (GetTickCount64() - since > WAIT_LIMIT_MS) break;
        Sleep(1);
    }
    std::fputs("hold_exit_until_threads_start: a thread has not started after 10 s; exiting all the same\n", stderr);
}

[[maybe_unused]] const bool exitHeld = underWine() && std::atexit(waitForStartingThreads) == 0;

} // namespace

// The loader calls the callbacks in this section at every thread's start and
// end.
extern "C" __attribute__((section(".CRT$XLQ"), used)) const PIMAGE_TLS_CALLBACK qxgifCountThread = countThread;
