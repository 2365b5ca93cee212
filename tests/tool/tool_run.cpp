// Spawning the tools with captured output, and scratch directories.
#include "tool/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

// Runs a program to its end and reports how it ended and what it printed. run() points the child's
// output at two files in a ScratchDir of its own, waits, and only then reads them into the
// RunResult, before the directory is removed on return. ScratchDir names its directory from the
// process id, the running test and a counter, so several can exist at once. The byte helpers read
// and write whole files in binary.
extern char **environ;

namespace tooltest {
namespace {

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<std::string> RunResult::errLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Standard input is /dev/null, so a program that reads it meets the end at once instead of
// waiting.
RunResult run(const std::string &program, const std::vector<std::string> &arguments) {
    RunResult result;
    ScratchDir capture;
    const std::string outPath = capture / "stdout", errPath = capture / "stderr";
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    // These actions take effect in the child alone; the test's own streams stay as they are.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // On failure there is no child to wait for, and the result keeps its default values.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << program;
        return result;
    }
    int wstatus = 0;
    // Repeats when waitpid is interrupted; wstatus is meaningful only after it succeeds.
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    result.exited = WIFEXITED(wstatus);
    // The exit status is defined only for a normal exit; a child killed by a signal gets -1.
    result.status = result.exited ? WEXITSTATUS(wstatus) : -1;
    result.out = readText(outPath);
    result.err = readText(errPath);
    // A sanitizer report is a crash whatever exit status it chose.
    if (result.err.find("Sanitizer") != std::string::npos || result.err.find("runtime error:") != std::string::npos)
        result.exited = false;
    return result;
}

ScratchDir::ScratchDir() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "qxgif-tool-" + std::to_string(getpid());
    if (test != nullptr) name += std::string("-") + test->test_suite_name() + "-" + test->name();
    for (char &c : name) {
        // Slashes in parameterised test names would be taken as directory separators.
        if (c == '/') c = '_';
    }
    static int counter = 0; // the tests of one process run one at a time
    path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(++counter));
    // Clears what an earlier process with the same id may have left, so the directory starts
    // empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code error;
    // The error code keeps a failed removal from throwing out of the destructor; the failure is
    // ignored.
    std::filesystem::remove_all(path_, error);
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Ends this function only; the calling test carries on with the failure recorded.
    ASSERT_TRUE(out.good()) << path;
}

// A missing file gives an empty vector, not an error.
std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tooltest
