// The command line: help, version, usage errors (exit status 2), and a
// standard output that cannot be written.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/fixtures.h"
#include "tool/support/tool_run.h"

using tooltest::qxgif;

// Each run must succeed with its text on standard output and nothing on standard error. Only the
// start of the output is compared, so the help texts can grow or change further down without
// touching the table.
TEST(Usage, HelpAndVersionGoToStdout) {
    struct Case {
        std::vector<std::string> arguments;
        std::string begins;
    };
    // The convert row has no --out, which is a usage error without --help (see
    // BadUsageExitsWithTwoAndWritesNothing), so help has to win over that check even as the last
    // argument. QXGIF_VERSION must be a string literal, since it is joined to its neighbours at
    // compile time.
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
        // Searching backwards from position 0 can match only at position 0, so this is a test for
        // a prefix; any other output gives npos.
        EXPECT_EQ(r.out.rfind(c.begins, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// Standard output closed or on a full disk: what was to go there is lost,
// which is said, with status 1, for everything that writes there.
TEST(Usage, LostStandardOutputIsAnError) {
    // Without this device the shell's redirection would fail or make an ordinary file, and the
    // cases below would no longer test a full disk.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    tooltest::ScratchDir dir;
    tooltest::writeBytes(dir / "a.gif", tooltest::threeDepthsGif().bytes);
    // The GIF is a valid one, so that the lost output is the only thing info has to complain of.
    const std::vector<std::string> commands[] = {
        {"--version"}, {"--help"}, {"info", "--help"}, {"info", dir / "a.gif"}, {"info", "--json", dir / "a.gif"}};
    // An exec with nothing but a redirection changes the shell's own standard output, which qxgif
    // then inherits. Every write to /dev/full fails for lack of space, and >&- leaves descriptor 1
    // closed.
    const std::pair<const char *, const char *> outputs[] = {{"exec >/dev/full;", "No space left on device"},
                                                             {"exec >&-;", "Bad file descriptor"}};
    for (const std::vector<std::string> &arguments : commands) {
        for (const auto &[redirect, reason] : outputs) {
            SCOPED_TRACE(std::string(redirect) + " " + arguments.back());
            const tooltest::RunResult r = tooltest::qxgifInShell(redirect, arguments);
            ASSERT_TRUE(r.exited);
            EXPECT_EQ(r.status, 1);
            // The whole of standard error is compared, so a second message about the same loss
            // would fail too.
            EXPECT_EQ(r.errLines(), std::vector<std::string>{std::string("qxgif: cannot write standard output: ") + reason});
        }
    }
}

// Each usage error: one line that says what was wrong, then the hint to
// the help of the command at fault.
TEST(Usage, BadUsageExitsWithTwoAndWritesNothing) {
    tooltest::ScratchDir dir;
    // Nothing here creates this folder, so its absence after the loop shows that no refused
    // command got as far as making it.
    const std::string out = dir / "out";
    const std::string noList = dir / "no-list.txt";
    struct Case {
        std::vector<std::string> arguments;
        std::string message; // after "qxgif: "
        std::string hint;
    };
    // A mistake made before a command is recognised points to the general help, a later one to
    // that command's own.
    const std::string tool = "Try 'qxgif --help'.", info = "Try 'qxgif info --help'.",
                      convert = "Try 'qxgif convert --help'.";
    // This is expected output, not a printf format: the percent signs stand as they are. It ends
    // the messages about a wrong number or kind of % fields.
    const std::string conversions =
        "use %s (the file's stem), %d or %0Nd (the frame number, padded to N digits) and %% (a %)";
    // An empty value after = counts as missing ("needs a value"), while a separate empty argument
    // is a value that the option then refuses ("needs a directory"). Numbers are tried just
    // outside their range, such as 4294836226 for a limit of 4294836225, and 2x shows that the
    // whole argument must be a number. Messages use the long option name even where -j or -o was
    // typed. The template with a newline is not quoted back, unlike the other bad templates, which
    // keeps its message on one line.
    const Case cases[] = {
        {{}, "no command given", tool},
        {{"frobnicate", "x.gif"}, "unknown command 'frobnicate'", tool},
        {{"--version", "x.gif"}, "--version takes nothing more", tool},
        {{"info"}, "no GIF file given", info},
        {{"info", "--sheet", "x.gif"}, "unknown option '--sheet' for info", info},
        {{"info", "x.gif", "--out", out}, "unknown option '--out' for info", info},
        {{"info", "-j", "2", "x.gif"}, "unknown option '-j' for info", info},
        {{"info", "--json=yes", "x.gif"}, "option --json takes no value", info},
        {{"info", "--files-from", noList}, "cannot read the file list " + noList + ": No such file or directory", info},
        {{"info", "--files-from", "-", "-"}, "standard input (-) can be read only once", info},
        {{"convert", "x.gif"}, "convert needs --out DIR", convert},
        {{"convert", "--out", out}, "no GIF file given", convert},
        {{"convert", "x.gif", "--out"}, "option --out needs a value", convert},
        {{"convert", "--out=", "x.gif"}, "option --out needs a value", convert},
        {{"convert", "-o", "", "x.gif"}, "option --out needs a directory", convert},
        {{"convert", "-o", out, "--jobs", "0", "x.gif"}, "option --jobs needs a number from 1 to 1024, not '0'", convert},
        {{"convert", "-o", out, "-j", "many", "x.gif"}, "option --jobs needs a number from 1 to 1024, not 'many'", convert},
        {{"convert", "-o", out, "--jobs=2x", "x.gif"}, "option --jobs needs a number from 1 to 1024, not '2x'", convert},
        {{"convert", "-o", out, "--cell", "0", "--sheet", "x.gif"}, "option --cell needs a number from 1 to 4096, not '0'", convert},
        {{"convert", "-o", out, "--max-frame-pixels", "4294836226", "x.gif"},
         "option --max-frame-pixels needs a number from 0 to 4294836225, not '4294836226'", convert},
        {{"convert", "-o", out, "--json", "x.gif"}, "unknown option '--json' for convert", convert},
        {{"convert", "-o", out, "--coalesce=1", "x.gif"}, "option --coalesce takes no value", convert},
        {{"convert", "-o", out, "-", "-"}, "standard input (-) can be read only once", convert},
        {{"convert", "-o", out, "--name", "", "x.gif"}, "option --name needs a file name template, such as %s-%04d.png",
         convert},
        {{"convert", "-o", out, "--name=", "x.gif"}, "option --name needs a value", convert},
        {{"convert", "-o", out, "--name", "f/%d.png", "x.gif"},
         "--name 'f/%d.png': a name may not hold '/': the frames go into --out DIR", convert},
        {{"convert", "-o", out, "--name", "..\\%d.png", "x.gif"},
         "--name '..\\%d.png': a name may not hold '\\': the frames go into --out DIR", convert},
        {{"convert", "-o", out, "--name", "a\nb%d", "x.gif"}, "option --name: a name may not hold control characters",
         convert},
        {{"convert", "-o", out, "--name", "%s.png", "x.gif"},
         "--name '%s.png': no frame number in it: every frame would get the same name; " + conversions, convert},
        {{"convert", "-o", out, "--name", "%d-%04d.png", "x.gif"},
         "--name '%d-%04d.png': the frame number more than once; " + conversions, convert},
        {{"convert", "-o", out, "--name", "%s-%5d.png", "x.gif"}, "--name '%s-%5d.png': unknown '%5d'; " + conversions,
         convert},
        {{"convert", "-o", out, "--name", "%x-%d.png", "x.gif"}, "--name '%x-%d.png': unknown '%x'; " + conversions,
         convert},
        {{"convert", "-o", out, "--name", "%d%", "x.gif"}, "--name '%d%': a lone % at the end; " + conversions, convert},
        {{"convert", "-o", out, "--rgba", "--indexed", "x.gif"}, "options --rgba and --indexed exclude each other",
         convert},
        {{"convert", "-o", out, "--compression", "10", "x.gif"},
         "option --compression needs a number from 0 to 9, not '10'", convert},
        {{"convert", "-o", out, "--to", "webp", "--name", "%s-%d.png", "x.gif"},
         "option --name is for the frames' PNGs, not for --to", convert},
        {{"convert", "-o", out, "--to", "apng", "--compression", "9", "x.gif"},
         "option --compression is for the frames' PNGs, not for --to", convert},
    };
    for (const Case &c : cases) {
        std::string shown;
        // The trace is joined from all arguments because the first case has none, so there is no
        // first element to name it by.
        for (const std::string &a : c.arguments) shown += " " + a;
        SCOPED_TRACE(shown);
        const tooltest::RunResult r = qxgif(c.arguments);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Exactly two lines are allowed, so a command must stop at its first usage error and never
        // go on to report x.gif itself.
        EXPECT_EQ(r.errLines(), (std::vector<std::string>{"qxgif: " + c.message, c.hint}));
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// After -- the word --json is a file name. Taken as an option it would leave info without a file,
// which is a usage error with status 2; status 1 shows that the tool went on to open it.
TEST(Usage, FilesMayFollowTheEndOfOptions) {
    const tooltest::RunResult r = qxgif({"info", "--", "--json"});
    EXPECT_EQ(r.status, 1); // a file named --json, which does not exist
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: --json: No such file or directory"});
}
