// One frame decoded on a session: its rows onto the canvas as the reader
// delivers them, and its damage in qxgif's words, whichever frames the
// session decoded before; a frame it cannot select is a fault.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation_kit.h"
#include "frame_decode.h"
#include "frame_walk.h"
#include "tool/support/fixtures.h"

using Codes = std::vector<uint32_t>;

namespace {

constexpr int WIDTH = 8, HEIGHT = 6, MIN_CODE_SIZE = 2; // clear 4, end 5, first entry 6
constexpr uint32_t CLEAR = 4, END = 5;

// The minimum code size goes only into the byte ahead of the data; the codes are packed for
// MIN_CODE_SIZE whatever it is. A value of 12 thus stands before codes made for 2.
gifw::Bytes codedFrame(const Codes &codes, bool interlaced, int minCodeSize = MIN_CODE_SIZE) {
    gifw::GifBuilder b;
    b.start(WIDTH, HEIGHT, gifw::testPalette(4));
    b.descriptor(0, 0, WIDTH, HEIGHT, interlaced ? gifw::INTERLACE_FLAG : 0);
    return b.imageData(uint8_t(minCodeSize), gifw::packCodes(codes, MIN_CODE_SIZE)).trailer().build();
}

struct Decoded {
    qxanim::detail::DecodedFrame frame;
    bool opened = false;
};

// Each call builds its own session, so no earlier decode can affect the result. If the session
// does not open, the frame stays as constructed, so callers check opened first.
Decoded decodeFrame(const gifw::Bytes &bytes, int32_t number, bool checkCodes = true) {
    qxanim::detail::InputStream input;
    input.openMemory(bytes.data(), bytes.size());
    qxanim::detail::GifSession session(input, false);
    Decoded d;
    d.opened = session.opened();
    if (!d.opened) return d;
    qxanim::detail::InputStream walkInput;
    walkInput.openSame(input);
    qxanim::detail::FrameWalk walk(walkInput, session.repair());
    const qxanim::detail::BlockFrame *block = walk.at(number);
    qxanim::detail::FrameDecoder decoder(session, checkCodes);
    decoder.decode(number, block ? std::optional<qxanim::detail::BlockFrame>(*block) : std::nullopt, WIDTH, HEIGHT, d.frame);
    return d;
}

} // namespace

TEST(FrameDecode, DamageIsSaidInQxgifsWords) {
    // Each pixel value from 0 to 3 is a literal code, so the lists spend one code on a pixel and
    // row r starts at pixel 8r. The pixel where a list is broken picks the row its message names.
    const gifw::Bytes pixels = tooltest::patternPixels(WIDTH, HEIGHT, 4, 0);
    Codes whole{CLEAR}, beyond{CLEAR}, endThenData{CLEAR}, early{CLEAR};
    whole.insert(whole.end(), pixels.begin(), pixels.end());
    whole.push_back(END);
    // Thirty-two pixels fill rows 0 to 3. The first code after a clear adds no table entry and
    // each later one adds one, so entries 6 to 36 exist. Codes are then 6 bits wide, and 63 is the
    // largest that fits.
    beyond.insert(beyond.end(), pixels.begin(), pixels.begin() + 32);
    beyond.push_back(63); // the next entry is 37: beyond the table, at the start of row 4
    beyond.insert(beyond.end(), pixels.begin() + 32, pixels.end());
    beyond.push_back(END);
    // Sixteen pixels fill rows 0 and 1, so the end code is met in row 2.
    endThenData.insert(endThenData.end(), pixels.begin(), pixels.begin() + 16);
    endThenData.insert(endThenData.end(), {END, CLEAR});
    endThenData.insert(endThenData.end(), pixels.begin() + 16, pixels.end());
    endThenData.push_back(END);
    early.insert(early.end(), pixels.begin(), pixels.begin() + 20);
    early.push_back(END);
    gifw::Bytes cut = codedFrame(whole, false);
    // Six bytes of data go, which is eight 6-bit codes: the end code and the last seven pixels.
    // Row 4 ends at pixel 39, so only row 5 loses anything.
    cut.resize(cut.size() - 8); // the trailer, the terminator and the data's last bytes
    // Without the check of the codes, only the rows say what was lost.
    struct Case {
        const char *what;
        gifw::Bytes bytes;
        std::string damage, unjudged;
    };
    // Interlaced, the six rows arrive in the order 0, 4, 2, 1, 3, 5, so the bad code after four
    // rows falls in row 3, in pass 4.
    const Case cases[] = {
        {"whole", codedFrame(whole, false), "", ""},
        {"beyond", codedFrame(beyond, false), "frame 1's image data is damaged: a code beyond the table in row 4", ""},
        {"interlaced", codedFrame(beyond, true), "frame 1's image data is damaged: a code beyond the table in row 3 (pass 4)", ""},
        {"end then data", codedFrame(endThenData, false),
         "frame 1's image data is damaged: an end code in row 2, with data after it; rows from 3 on are missing",
         "frame 1's image data ends early: rows from 3 on are missing"},
        {"early", codedFrame(early, false), "frame 1's image data ends early: rows from 3 on are missing",
         "frame 1's image data ends early: rows from 3 on are missing"},
        {"code size", codedFrame(early, false, 12), "frame 1's image data has an invalid minimum code size of 12: rows from 0 on are missing",
         "frame 1's image data has an invalid minimum code size of 12: rows from 0 on are missing"},
        {"cut", cut, "frame 1 is cut short: row 5 is missing", "frame 1 is cut short: row 5 is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded judged = decodeFrame(c.bytes, 1), unjudged = decodeFrame(c.bytes, 1, false);
        ASSERT_TRUE(judged.opened && unjudged.opened);
        EXPECT_EQ(judged.frame.fault, "");
        EXPECT_EQ(judged.frame.damage, c.damage);
        EXPECT_EQ(unjudged.frame.damage, c.unjudged);
    }
}

// Frame 4 of eight, decoded after 7, 1 or none on the same session: the
// same rows, each the frame's own.
TEST(FrameDecode, AFrameIsTheSameWhateverWasDecodedBefore) {
    const tooltest::EightFrames e = tooltest::eightFrames();
    qxanim::detail::InputStream input;
    input.openMemory(e.bytes.data(), e.bytes.size());
    qxanim::detail::GifSession session(input, false);
    ASSERT_TRUE(session.opened());
    qxanim::detail::FrameDecoder decoder(session, true);
    // One session and decoder serve all rounds, so the empty list has to come first: only then is
    // frame 4 the first one decoded. The next round goes on to 7 and back, the last back to 1 and
    // forward.
    for (const std::vector<int32_t> &before : std::vector<std::vector<int32_t>>{{}, {7}, {1, 2, 3}}) {
        // Within a round every decode writes to the same DecodedFrame, so rows left over from an
        // earlier frame would fail the comparison with frame 4.
        qxanim::detail::DecodedFrame d;
        for (int32_t n : before) decoder.decode(n, std::nullopt, 24, 20, d);
        decoder.decode(4, std::nullopt, 24, 20, d);
        EXPECT_EQ(d.fault, "");
        EXPECT_EQ(d.frame.number, 4);
        for (int32_t y = 0; y < 20; ++y)
            EXPECT_TRUE(std::equal(d.layer.indexes(y), d.layer.indexes(y) + 24, e.frames[3].pixels.begin() + 24 * y)) << y;
    }
    qxanim::detail::DecodedFrame none;
    decoder.decode(9, std::nullopt, 24, 20, none);
    EXPECT_EQ(none.fault, "frame 9 could not be selected");
}
