// The command line: help, version, and usage errors (exit status 2).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/tool_run.h"

using tooltest::qxgif;

TEST(Usage, HelpAndVersionGoToStdout) {
    struct Case {
        std::vector<std::string> arguments;
        // A prefix of stdout: the rest of a help text may change freely, while the version case
        // includes its newline and so pins the whole first line.
        std::string begins;
    };
    // Help wins over an incomplete command: `convert x.gif` without `--out` is a usage error in
    // the next test, yet adding `--help` gives status 0.
    const Case cases[] = {
        {{"--help"}, "Usage: qxgif COMMAND"},
        {{"-h"}, "Usage: qxgif COMMAND"},
        {{"info", "--help"}, "Usage: qxgif info"},
        {{"convert", "x.gif", "--help"}, "Usage: qxgif convert"},
        {{"--version"}, "qxgif " QXGIF_VERSION "\n"},
    };
    for (const Case &c : cases) {
        const tooltest::RunResult r = qxgif(c.arguments);
        SCOPED_TRACE(c.arguments[0]);
        EXPECT_EQ(r.status, 0);
        // With a start position of 0, rfind can match only at the very beginning and otherwise
        // gives npos, so 0 means "starts with".
        EXPECT_EQ(r.out.rfind(c.begins, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Usage, BadUsageExitsWithTwoAndWritesNothing) {
    tooltest::ScratchDir dir;
    // Only a name; the test never creates it, so its absence after the loop shows that no case
    // wrote there.
    const std::string out = dir / "out";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "x.gif"},
        {"info"},
        {"info", "--sheet", "x.gif"},
        {"info", "--out", out, "x.gif"},
        {"info", "--json=yes", "x.gif"},
        {"convert", "x.gif"},
        {"convert", "--out", out},
        {"convert", "x.gif", "--out"},
        {"convert", "--out=", "x.gif"},
        {"convert", "--out", out, "--jobs", "0", "x.gif"},
        {"convert", "--out", out, "--jobs", "many", "x.gif"},
        {"convert", "--out", out, "--jobs=2x", "x.gif"},
        {"convert", "--out", out, "--json", "x.gif"},
        {"convert", "--out", out, "-q", "x.gif"},
    };
    for (const auto &arguments : cases) {
        // Joined rather than taken from `arguments[0]`, since the first case has no arguments.
        std::string shown;
        for (const std::string &a : arguments) shown += " " + a;
        SCOPED_TRACE(shown);
        const tooltest::RunResult r = qxgif(arguments);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Fatal, because the checks below index both lines.
        ASSERT_EQ(r.errLines().size(), 2u) << r.err;
        EXPECT_EQ(r.errLines()[0].rfind("qxgif: ", 0), 0u);
        EXPECT_EQ(r.errLines()[1], "Try 'qxgif --help'.");
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Usage, FilesMayFollowTheEndOfOptions) {
    const tooltest::RunResult r = qxgif({"info", "--", "--json"});
    EXPECT_EQ(r.status, 1); // a file named --json, which does not exist
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: --json: cannot read file"});
}
