// Spawning the tools with captured output, and scratch directories.
#include "tool/support/tool_run.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

// Starts programs as child processes and turns their end into a RunResult. run() spawns and waits
// in one call, its output going to files in a ScratchDir; Background forks, leaves the child
// running while the test feeds, signals or reads it, and collects it in wait(). Both end in
// finish(), which reaps the child before reading the captured files. Background sets its
// descriptors and pid to -1 once they are closed or reaped, and its destructor relies on that to
// release just what is left.
extern char **environ;

namespace tooltest {
namespace {

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pid must be a child not yet reaped: the loop repeats waitpid on failure, such as an
// interruption by a signal.
void finish(RunResult &result, int pid, const std::string &outPath, const std::string &errPath) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    // An exit with 3 gives exited true, status 3, signal 0; death by SIGKILL gives exited false,
    // status -1, signal 9.
    result.exited = WIFEXITED(wstatus);
    result.status = result.exited ? WEXITSTATUS(wstatus) : -1;
    result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    result.out = readText(outPath);
    result.err = readText(errPath);
    // A sanitizer report is a crash whatever exit status it chose.
    if (result.err.find("Sanitizer") != std::string::npos || result.err.find("runtime error:") != std::string::npos)
        result.exited = false;
}

} // namespace

std::vector<std::string> RunResult::errLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

RunResult run(const std::string &program, const std::vector<std::string> &arguments, const std::string &stdinPath) {
    RunResult result;
    // Has to outlive finish(), which reads the two files; the directory goes when run() returns.
    ScratchDir capture;
    const std::string outPath = capture / "stdout", errPath = capture / "stderr";
    std::vector<char *> argv;
    // The pointers refer to the callers' strings, which must stay unchanged until the spawn; the
    // closing null pointer marks the end of the list.
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number rather than -1. The result then keeps its defaults, so
    // it looks like a run that did not exit normally.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << program;
        return result;
    }
    finish(result, pid, outPath, errPath);
    return result;
}

RunResult qxgifInShell(const std::string &shellPrefix, const std::vector<std::string> &arguments) {
    // With exec the tool takes the shell's place, so the status or signal that run() sees is the
    // tool's own. The prefix needs its own separator, and QXGIF_TOOL must be a string literal to
    // join the one before it.
    std::string command = shellPrefix + " exec " QXGIF_TOOL;
    for (const std::string &a : arguments) command += " '" + a + "'"; // the tests' paths hold no quote
    return run("/bin/sh", {"-c", command});
}

// Pipes and terminal are made before the fork so that both processes hold them, and each then
// closes the ends it does not use. If one cannot be made, pid_ stays -1 and signal() and wait() do
// nothing.
Background::Background(const std::vector<std::string> &arguments, const char *term, bool errorPipe) {
    static int counter = 0;
    const std::string base = (std::filesystem::temp_directory_path() /
                              ("qxgif-background-" + std::to_string(getpid()) + "-" + std::to_string(++counter)))
                                 .string();
    outPath_ = base + ".out";
    errPath_ = base + ".err";
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    int errorEnds[2] = {-1, -1};
    if (errorPipe && pipe(errorEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    int terminalSide = -1;
    if (term != nullptr && openpty(&terminal_, &terminalSide, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(QXGIF_TOOL));
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeEnds[0], STDIN_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]); // else its own stdin never ends
        if (terminal_ >= 0) close(terminal_);
        // A terminal takes both output streams and wins over errorPipe, which redirects stderr
        // only in the other branch.
        if (term != nullptr) {
            dup2(terminalSide, STDOUT_FILENO);
            dup2(terminalSide, STDERR_FILENO);
            close(terminalSide);
            setenv("TERM", term, 1);
        } else {
            const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            // With errorPipe the .err file is still created but stays empty, so the err that
            // wait() returns is empty too.
            dup2(errorPipe ? errorEnds[1] : err, STDERR_FILENO);
        }
        if (errorPipe) {
            close(errorEnds[0]);
            close(errorEnds[1]);
        }
        execv(QXGIF_TOOL, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    close(pipeEnds[0]);
    input_ = pipeEnds[1];
    if (errorPipe) {
        // While the parent held this write end, errorLine() would never see the end of the pipe.
        close(errorEnds[1]);
        errorRead_ = errorEnds[0];
    }
    // Likewise, an open copy here would keep wait() reading the terminal after the child has gone.
    if (terminalSide >= 0) close(terminalSide);
}

Background::~Background() {
    // wait() resets pid_, so this kills only a child nobody collected; reaping it leaves no
    // zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (terminal_ >= 0) close(terminal_);
    closeErrorPipe();
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
}

void Background::signal(int number) {
    if (pid_ > 0) kill(pid_, number);
}

// A pipe may accept only part of the bytes, hence the loop. Closing gives the tool its end of
// input, so a tool that reads to the end must be fed before wait(), and fed once.
void Background::feed(const std::vector<uint8_t> &bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(input_);
    input_ = -1;
}

// Reads byte by byte so that nothing past the newline is taken and the next call continues there.
// It blocks until a line or the end arrives; an empty line and the end of the pipe both return "".
std::string Background::errorLine() {
    std::string line;
    char c = 0;
    while (errorRead_ >= 0 && read(errorRead_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

void Background::closeErrorPipe() {
    if (errorRead_ >= 0) close(errorRead_);
    errorRead_ = -1;
}

RunResult Background::wait() {
    RunResult result;
    if (pid_ <= 0) return result;
    std::string shown;
    if (terminal_ >= 0) {
        // Read the terminal while it runs, so its writes never block; it
        // reports an error once the last writer has gone.
        char chunk[4096];
        for (ssize_t n; (n = read(terminal_, chunk, sizeof chunk)) > 0;) shown.append(chunk, size_t(n));
    }
    finish(result, pid_, outPath_, errPath_);
    // The pid may be reused once reaped, so it is forgotten here; a second wait() returns a
    // default result.
    pid_ = -1;
    if (terminal_ >= 0) result.err = shown;
    return result;
}

ScratchDir::ScratchDir() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "qxgif-tool-" + std::to_string(getpid());
    if (test != nullptr) name += std::string("-") + test->test_suite_name() + "-" + test->name();
    // Names of parameterised tests contain slashes, which would otherwise make nested directories:
    // "Suite/0" becomes "Suite_0".
    for (char &c : name) {
        if (c == '/') c = '_';
    }
    static int counter = 0; // the tests of one process run one at a time
    path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(++counter));
    // A process id can recur, so a directory left by an earlier run is cleared first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code error;
    // The overload with an error code reports failure without throwing, as a destructor must.
    std::filesystem::remove_all(path_, error);
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // ASSERT_TRUE leaves only this function, so a caller goes on after a failed write unless it
    // checks for one.
    ASSERT_TRUE(out.good()) << path;
}

RunResult convertFixture(const std::string &gif, const std::vector<uint8_t> &bytes, const std::vector<std::string> &args,
                         const std::string &out) {
    writeBytes(gif, bytes);
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    arguments.push_back("-o");
    arguments.push_back(out.empty() ? (std::filesystem::path(gif).parent_path() / "out").string() : out);
    arguments.push_back(gif);
    return qxgif(arguments);
}

// A file that cannot be opened reads as empty, the same as one with no bytes.
std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tooltest
