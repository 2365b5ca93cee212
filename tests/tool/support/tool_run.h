// Running the qxgif binary and the samples generator from tests, and the
// scratch directories they write into.
#ifndef QXGIF_TOOL_TEST_TOOL_RUN_H
#define QXGIF_TOOL_TEST_TOOL_RUN_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
    bool exited = false;   // false: killed by a signal (a crash)
    int status = -1;       // exit status when exited
    int signal = 0;        // the signal that ended it, if one did
    std::string out, err;
    std::vector<std::string> errLines() const;
};

// Runs `program` with `arguments`, stdin from `stdinPath` (/dev/null when
// empty), stdout and stderr captured (neither is a terminal).
RunResult run(const std::string &program, const std::vector<std::string> &arguments,
              const std::string &stdinPath = "");
inline RunResult qxgif(const std::vector<std::string> &arguments, const std::string &stdinPath = "") {
    return run(QXGIF_TOOL, arguments, stdinPath);
}
// The black-box tests' write-then-run: writes `bytes` to `gif`, then runs
// `qxgif convert ARGS -o OUT GIF`, OUT being `out` or, when that is empty,
// the folder out/ beside the GIF.
RunResult convertFixture(const std::string &gif, const std::vector<uint8_t> &bytes,
                         const std::vector<std::string> &args = {}, const std::string &out = "");
// qxgif run by the shell after `shellPrefix` (such as "ulimit -f 8;").
RunResult qxgifInShell(const std::string &shellPrefix, const std::vector<std::string> &arguments);

// qxgif running in the background, its standard input a pipe the test
// writes (feed). stdout and stderr go to files, or, with a `term`, to a
// pseudo-terminal whose TERM is `term`, or with `errorPipe` stderr to a
// pipe the test reads (errorLine) and closes.
class Background {
public:
    explicit Background(const std::vector<std::string> &arguments, const char *term = nullptr, bool errorPipe = false);
    ~Background();
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;
    void signal(int number);
    // Writes to its standard input, then closes it.
    void feed(const std::vector<uint8_t> &bytes);
    // The next line from the stderr pipe, as `head -1` reads it, without
    // its newline; then closing the pipe, as `head` does when it ends.
    std::string errorLine();
    void closeErrorPipe();
    // Waits for it to end; what the terminal showed comes as `err`.
    RunResult wait();

private:
    int pid_ = -1;
    int terminal_ = -1, input_ = -1, errorRead_ = -1;
    std::string outPath_, errPath_;
};

// A fresh directory for the running test, removed when it goes out of scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path &path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> readBytes(const std::string &path);

} // namespace tooltest

#endif
