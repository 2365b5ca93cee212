// What a file lost, as notes: on every corpus file, once its frames are
// shown, the notes of damage and recovery are the lines qxgif prints
// converting it, and its warnings qxgif's warnings; a frame's damage is
// noted once however often it is read; a repaired chain is told as a
// recovery of its frames.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation_kit.h"
#include "tool/support/fixtures.h"

namespace fs = std::filesystem;
using qxanim::Note;
using tooltest::ScratchDir;

namespace {

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

TEST(FileNotes, NotesAreTheLinesQxgifPrints) {
    ScratchDir dir;
    int damaged = 0;
    for (const fs::path &gif : animtest::corpusFiles()) {
        qxanim::Opened opened = qxanim::Animation::open(gif.string());
        if (!opened) continue;
        qxanim::Animation &a = *opened.animation;
        if (a.screen().width == 0 || a.screen().height == 0) continue; // qxgif has nothing to coalesce
        SCOPED_TRACE(gif.filename().string());
        if (animtest::showAll(a).status != qxanim::Status::ok) continue; // a screen beyond maxMemory: in its words
        const tooltest::RunResult r = tooltest::qxgif({"convert", "--coalesce", "-o", dir / "out", gif.string()});
        std::vector<std::string> said, warned, notes, warnings;
        const std::string prefix = "qxgif: " + gif.string() + ": ";
        for (const std::string &line : r.errLines()) {
            const std::string text = line.substr(std::min(line.size(), prefix.size()));
            if (text.compare(0, 9, "warning: ") == 0) warned.push_back(text.substr(9));
            else if (text.compare(0, 6, "note: ") != 0) said.push_back(text);
        }
        for (const Note &note : a.notes()) (note.kind == Note::Kind::warning ? warnings : notes).push_back(note.text);
        // The screen grown to the frames' extent is qxgif's note; here a warning.
        warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                      [](const std::string &w) { return w.find("the frames' extent") != std::string::npos; }),
                       warnings.end());
        EXPECT_EQ(sorted(notes), sorted(said));
        EXPECT_EQ(warnings, warned);
        damaged += !notes.empty();
    }
    EXPECT_GT(damaged, 20);
}

TEST(FileNotes, AFramesDamageIsNotedOnceAndGrowsAsFramesAreRead) {
    const tooltest::EightFrames e = tooltest::eightFrames();
    gifw::Bytes cut = e.bytes;
    cut.resize(e.lastSizeByte[4] + 20);
    qxanim::Opened opened = animtest::openBytes(cut);
    ASSERT_TRUE(opened);
    qxanim::Animation &a = *opened.animation;
    // Cut inside frame 5's data: the walk lost nothing, the frame its rows.
    ASSERT_EQ(a.notes().size(), 0u);
    ASSERT_EQ(a.screen().frameCount, 5);
    qxanim::ShownFrame shown;
    qxanim::StoredFrame stored;
    ASSERT_EQ(a.shown(4, shown), qxanim::Status::ok);
    EXPECT_EQ(shown.damage, "");
    EXPECT_TRUE(a.notes().empty());
    ASSERT_EQ(a.shown(5, shown), qxanim::Status::ok);
    EXPECT_EQ(shown.damage.substr(0, 21), "frame 5 is cut short:");
    ASSERT_EQ(a.stored(5, stored), qxanim::Status::ok);
    EXPECT_EQ(stored.damage, shown.damage);
    ASSERT_EQ(a.shown(5, shown), qxanim::Status::ok);
    ASSERT_EQ(a.notes().size(), 1u);
    EXPECT_EQ(a.notes()[0].kind, Note::Kind::damage);
    EXPECT_EQ(a.notes()[0].frame, 5);
    EXPECT_EQ(a.notes()[0].text, shown.damage);
}

TEST(FileNotes, ARepairedChainIsToldAsTheRecoveryOfItsFrames) {
    const tooltest::EightFrames e = tooltest::eightFrames();
    gifw::Bytes bytes = e.bytes;
    ASSERT_TRUE(tooltest::enlargeUntil(bytes, e.lastSizeByte[2], tooltest::runsPastTheEnd));
    qxanim::Opened opened = animtest::openBytes(bytes);
    ASSERT_TRUE(opened);
    qxanim::Animation &a = *opened.animation;
    ASSERT_EQ(a.notes().size(), 1u);
    EXPECT_EQ(a.notes()[0].kind, Note::Kind::recovered);
    EXPECT_EQ(a.notes()[0].frame, 3);
    EXPECT_EQ(a.notes()[0].text, "frame 3's image data runs on after its codes end, over the blocks after it; frames 4 to 8 "
                                 "are recovered from byte " + std::to_string(e.starts[3]));
    ASSERT_EQ(a.screen().frameCount, 8);
    for (int32_t n = 1; n <= 8; ++n) {
        qxanim::StoredFrame f;
        qxanim::FrameInfo info;
        ASSERT_EQ(a.stored(n, f), qxanim::Status::ok);
        EXPECT_TRUE(std::equal(f.indexes, f.indexes + 24 * 20, e.frames[size_t(n - 1)].pixels.begin())) << "frame " << n;
        ASSERT_EQ(a.info(n, info), qxanim::Status::ok);
        EXPECT_EQ(info.delayCs, 10 * n); // each frame's own control, found again
    }
    EXPECT_EQ(a.notes().size(), 1u);
}
