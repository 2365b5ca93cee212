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
    std::string out, err;
    std::vector<std::string> errLines() const;
};

// Runs `program` with `arguments`, stdin from /dev/null, stdout and stderr
// captured (neither is a terminal).
RunResult run(const std::string &program, const std::vector<std::string> &arguments);
inline RunResult qxgif(const std::vector<std::string> &arguments) { return run(QXGIF_TOOL, arguments); }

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
