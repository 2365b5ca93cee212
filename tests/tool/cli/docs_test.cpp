// The manual and the man page keep up with the tool: every option its help
// names is in both, the man page is of this version, and all three list the
// same exit statuses. The README's commands run as written, from the
// project's root.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/tool_run.h"

namespace {

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every option word of the help texts: --name or -x.
std::set<std::string> helpOptions() {
    std::set<std::string> options;
    const std::regex option("(^|[\\s\\[|,])(--?[a-z][-a-z]*)");
    for (const char *command : {"info", "convert"}) {
        const tooltest::RunResult r = tooltest::qxgif({command, "--help"});
        EXPECT_EQ(r.status, 0);
        for (std::sregex_iterator m(r.out.begin(), r.out.end(), option), end; m != end; ++m) options.insert((*m)[2]);
    }
    return options;
}

// roff writes a minus sign as \-.
std::string inRoff(const std::string &option) {
    std::string text;
    for (char c : option) text += c == '-' ? "\\-" : std::string(1, c);
    return text;
}

} // namespace

TEST(Docs, EveryOptionOfTheHelpIsInTheManualAndTheManPage) {
    const std::string manual = readText(QXGIF_DOCS_DIR "/qxgif.md");
    const std::string manPage = readText(QXGIF_DOCS_DIR "/qxgif.1");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(manPage.empty());
    const std::set<std::string> options = helpOptions();
    for (const char *known : {"--json", "--coalesce", "--name", "--rgba", "--indexed", "--compression", "-j"})
        EXPECT_EQ(options.count(known), 1u) << known << " not found in the help: the help's form changed";
    for (const std::string &option : options) {
        EXPECT_NE(manual.find("`" + option), std::string::npos) << option << " is not in docs/qxgif.md";
        EXPECT_NE(manPage.find(inRoff(option)), std::string::npos) << option << " is not in docs/qxgif.1";
    }
}

TEST(Docs, ManPageIsOfThisVersion) {
    const std::string manPage = readText(QXGIF_DOCS_DIR "/qxgif.1");
    EXPECT_NE(manPage.find("\n.TH QXGIF 1 "), std::string::npos);
    EXPECT_NE(manPage.find("\"qxgifrdr " QXGIF_VERSION "\""), std::string::npos) << "qxgif.1's .TH line names another version";
}

// A new user copies the README's commands as they stand: each must run from
// the project's root on what the tree holds, and the files the text says
// they write must be there afterwards.
TEST(Docs, TheReadmeCommandsRunAsWritten) {
    const std::filesystem::path root = std::filesystem::path(QXGIF_DOCS_DIR).parent_path();
    const std::string readme = readText((root / "README.md").string());
    ASSERT_FALSE(readme.empty());
    const std::string binary = "build/release/tools/qxgif ";
    const tooltest::ScratchDir dir;
    std::filesystem::create_directory_symlink(root / "samples", dir.path() / "samples");
    int commands = 0;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(binary, 0) != 0) continue;
        ++commands;
        std::vector<std::string> arguments;
        std::istringstream words(line.substr(binary.size()));
        for (std::string w; words >> w;) arguments.push_back(w);
        const tooltest::RunResult r = tooltest::qxgifInShell("cd '" + dir.path().string() + "' &&", arguments);
        EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
    }
    EXPECT_GE(commands, 2) << "the README's qxgif commands were not found: its form changed";
    const std::regex written("`(frames/[^`]+\\.png)`");
    for (std::sregex_iterator m(readme.begin(), readme.end(), written), end; m != end; ++m)
        EXPECT_TRUE(std::filesystem::exists(dir.path() / (*m)[1].str())) << (*m)[1] << " named in the README was not written";
}

namespace {

// The numbers in `text` from the first `start` up to the next `end`.
std::set<int> statusesIn(const std::string &text, const std::string &start, const std::string &end) {
    const size_t from = text.find(start);
    EXPECT_NE(from, std::string::npos) << "no '" << start << "'";
    if (from == std::string::npos) return {};
    const size_t to = text.find(end, from + start.size());
    const std::string part = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::set<int> statuses;
    const std::regex number("\\b[0-9]+\\b");
    for (std::sregex_iterator m(part.begin(), part.end(), number), e; m != e; ++m) statuses.insert(std::stoi(m->str()));
    return statuses;
}

} // namespace

TEST(Docs, HelpManualAndManPageListTheSameExitStatuses) {
    const tooltest::RunResult help = tooltest::qxgif({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::set<int> helpStatuses = statusesIn(help.out, "Exit status:", "\n\n");
    const std::set<int> all = {0, 1, 2, 130, 141, 143};
    EXPECT_EQ(helpStatuses, all);
    EXPECT_EQ(statusesIn(readText(QXGIF_DOCS_DIR "/qxgif.md"), "- Exit status:", "\n\n"), all);
    EXPECT_EQ(statusesIn(readText(QXGIF_DOCS_DIR "/qxgif.1"), ".SH EXIT STATUS", "\n.SH "), all);
}
