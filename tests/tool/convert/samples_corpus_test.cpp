// The committed samples are what the generator makes, and the tool copes
// with the third-party corpus: every good file converts, every bad one
// converts or is refused with a message, none crashes.
#include <algorithm>
#include <filesystem>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::qxgif;
using tooltest::ScratchDir;

namespace {

std::vector<std::string> gifsIn(const std::string &dir, bool anyName = false) {
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(dir))
        if (anyName || entry.path().extension() == ".gif") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> names(const std::vector<std::string> &paths) {
    std::vector<std::string> out;
    for (const std::string &p : paths) out.push_back(fs::path(p).filename().string());
    return out;
}

// Good files without a single image: the reader refuses a stream whose
// frame index is empty, so there is nothing to convert.
const std::set<std::string> GOOD_WITHOUT_FRAMES = {"pygif-no-data.gif", "wuffs-art-no-frames.gif"};

} // namespace

TEST(Samples, CommittedSamplesAreWhatTheGeneratorMakes) {
    ScratchDir dir;
    const tooltest::RunResult r = tooltest::run(QXGIF_MAKE_SAMPLES, {dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> made = gifsIn(dir.path().string(), true);
    const std::vector<std::string> committed = gifsIn(QXGIF_SAMPLES_DIR, true);
    ASSERT_EQ(names(made), names(committed));
    EXPECT_EQ(made.size(), 4u);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_TRUE(tooltest::readBytes(made[i]) == tooltest::readBytes(committed[i])) << committed[i];
}

TEST(Corpus, EveryGoodFileWithAFrameConverts) {
    const std::string goodDir = QXGIF_CORPUS_DIR "/good";
    if (!fs::is_directory(goodDir)) GTEST_SKIP() << "no corpus at " << goodDir;
    ScratchDir dir;
    std::vector<std::string> withFrames = {"convert", "--sheet", "--out", dir / "out"};
    std::vector<std::string> without = {"convert", "--out", dir / "none"};
    for (const std::string &file : gifsIn(goodDir))
        (GOOD_WITHOUT_FRAMES.count(fs::path(file).filename().string()) ? without : withFrames).push_back(file);

    const tooltest::RunResult r = qxgif(withFrames);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // A good file may carry bytes after its trailer: warned of, nothing else.
    static const std::regex afterTrailer("qxgif: .*: warning: [0-9]+ bytes? after the trailer (is|are) ignored");
    for (const std::string &line : r.errLines()) EXPECT_TRUE(std::regex_match(line, afterTrailer)) << line;
    for (size_t i = 4; i < withFrames.size(); ++i) {
        const std::string stem = fs::path(withFrames[i]).stem().string();
        EXPECT_TRUE(tooltest::readPng(dir / ("out/" + stem + "-001.png")).ok) << stem;
        EXPECT_TRUE(tooltest::readPng(dir / ("out/" + stem + "-sheet.png")).ok) << stem;
    }

    const tooltest::RunResult none = qxgif(without);
    EXPECT_EQ(none.status, 1);
    // The files are converted several at once: their messages come in the
    // order the files finish.
    std::vector<std::string> expected, seen = none.errLines();
    for (size_t i = 3; i < without.size(); ++i) expected.push_back("qxgif: " + without[i] + ": no frame found");
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
}

TEST(Corpus, EveryBadFileConvertsOrIsRefusedWithAMessage) {
    const std::string badDir = QXGIF_CORPUS_DIR "/bad";
    if (!fs::is_directory(badDir)) GTEST_SKIP() << "no corpus at " << badDir;
    ScratchDir dir;
    const std::vector<std::string> files = gifsIn(badDir, true);
    // Frames of any size are written, but three that claim 65535 x 65535
    // pixels with data for 3 rows would cost a minute of zlib on zero rows.
    std::vector<std::string> arguments = {"convert", "--sheet", "--max-frame-pixels", "268435456", "--out", dir / "out"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const tooltest::RunResult r = qxgif(arguments);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    const std::vector<std::string> lines = r.errLines();
    for (const std::string &line : lines) EXPECT_EQ(line.rfind("qxgif: " + badDir + "/", 0), 0u) << line;
    for (const std::string &file : files) {
        const std::string stem = fs::path(file).stem().string();
        const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.rfind("qxgif: " + file + ": ", 0) == 0;
        });
        const bool converted = fs::exists(dir / ("out/" + stem + "-001.png"));
        EXPECT_TRUE(named || converted) << file;
    }
}
