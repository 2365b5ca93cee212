// --frames lists: what parses, which frames a list takes in a file of a
// given length, and where a frame stands among those taken. The choice is
// a few ranges whatever the frame count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_selection.h"

using qxanim::detail::chooseFrames;
using qxanim::detail::FrameChoice;
using qxanim::detail::FrameList;
using qxanim::detail::parseFrameList;

namespace {

// The frames a choice takes, one by one through at().
std::vector<int32_t> taken(const FrameChoice &choice) {
    std::vector<int32_t> frames;
    for (int64_t i = 0; i < choice.count(); ++i) frames.push_back(choice.at(i));
    return frames;
}

} // namespace

TEST(FrameSelection, ListsTakeTheirFramesOnceInFileOrder) {
    struct Case {
        const char *list;
        int32_t frameCount;
        std::vector<int32_t> frames;
        size_t ranges;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"3", 10, {3}, 1, {}},
        {"2-5", 10, {2, 3, 4, 5}, 1, {}},
        {"7-", 10, {7, 8, 9, 10}, 1, {}},
        {"-1", 10, {10}, 1, {}},
        {"-3-", 10, {8, 9, 10}, 1, {}},
        {"-3--2", 10, {8, 9}, 1, {}},
        {"1,4,9", 10, {1, 4, 9}, 3, {}},
        {"9,1,4", 10, {1, 4, 9}, 3, {}},         // in the file's order, not the list's
        {"2-5,4-7", 10, {2, 3, 4, 5, 6, 7}, 1, {}}, // overlapping ranges are one
        {"2-3,4-5", 10, {2, 3, 4, 5}, 1, {}},     // and so are touching ones
        {"3,3,3", 10, {3}, 1, {}},                // a frame is taken once
        {"2-", 1, {}, 0, {"2-"}},
        {"9,-5,2", 3, {2}, 1, {"9", "-5"}},       // what the file lacks is named
        {"5-2", 10, {}, 0, {"5-2"}},              // a range that runs backwards takes nothing
        {"1-", 0, {}, 0, {"1-"}},
        {"2000000000-", 2000000000, {}, 0, {}},   // checked below: one frame of a huge file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + " of " + std::to_string(c.frameCount));
        FrameList list;
        std::string error;
        ASSERT_TRUE(parseFrameList(c.list, list, error)) << error;
        const FrameChoice choice = chooseFrames(list, c.frameCount);
        EXPECT_EQ(choice.absent, c.absent);
        if (c.frameCount == 2000000000) {
            EXPECT_EQ(choice.count(), 1);
            EXPECT_EQ(choice.at(0), 2000000000);
            continue;
        }
        EXPECT_EQ(taken(choice), c.frames);
        EXPECT_EQ(choice.ranges.size(), c.ranges);
    }
}

TEST(FrameSelection, NoListTakesEveryFrameAsOneRange) {
    const FrameChoice choice = chooseFrames(FrameList{}, 100000);
    ASSERT_EQ(choice.ranges.size(), 1u);
    EXPECT_EQ(choice.count(), 100000);
    EXPECT_EQ(choice.at(99999), 100000);
    EXPECT_TRUE(chooseFrames(FrameList{}, 0).ranges.empty());
}

TEST(FrameSelection, IndexOfIsAtsInverse) {
    FrameList list;
    std::string error;
    ASSERT_TRUE(parseFrameList("2-4,8,11-", list, error));
    const FrameChoice choice = chooseFrames(list, 13);
    const std::vector<int32_t> frames = {2, 3, 4, 8, 11, 12, 13};
    ASSERT_EQ(taken(choice), frames);
    for (int32_t frame = 0; frame <= 14; ++frame) {
        SCOPED_TRACE(frame);
        int64_t want = -1;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i] == frame) want = int64_t(i);
        EXPECT_EQ(choice.indexOf(frame), want);
    }
}

TEST(FrameSelection, WhatIsNoListIsRefusedInTheUsersWords) {
    for (const char *text : {"", "0", "-0", "a", "1-2-3", "3,", ",3", "1--", "+2", "2-+3", "1 ", " 1", "4294967297",
                             "1-0", "--1"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        FrameList list;
        std::string error;
        EXPECT_FALSE(parseFrameList(text, list, error));
        EXPECT_NE(error.find("option --frames needs frame numbers"), std::string::npos) << error;
        EXPECT_TRUE(list.all());
    }
}

TEST(FrameSelection, AbsentFramesAreNamedInOneLine) {
    EXPECT_EQ(qxanim::detail::absentFramesText({"9"}, 3), "--frames 9: no such frame in 3 frames");
    EXPECT_EQ(qxanim::detail::absentFramesText({"9", "-5"}, 1), "--frames 9, -5: no such frames in 1 frame");
    EXPECT_EQ(qxanim::detail::absentFramesText({"1-"}, -1), "--frames 1-: no such frame in 0 frames");
}
