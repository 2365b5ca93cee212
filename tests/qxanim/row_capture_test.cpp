// The row capture ends its pull when its sinks are
// done: the rest of the frame is not asked of the reader.
#include <vector>

#include <gtest/gtest.h>

#include "row_capture.h"
#include "interlaced_rows.h"
#include "tool/support/fixtures.h"

namespace {

// Pulls a frame of 200 rows into a sink that wants only 5, once stored in order through pullRows
// and once interlaced through InterlacedRows. The sink records the row numbers it is given and
// reports itself done when it has enough, which is what must stop the pull. The callback counts
// separately, so a pull that ran on would show there too.
class FewRows : public qxanim::detail::RowSink {
public:
    explicit FewRows(int wanted) : wanted_(wanted) {}
    void row(int32_t number, const uint8_t *, bool) override { rows.push_back(number); }
    bool done() const override { return int(rows.size()) >= wanted_; }
    std::vector<int32_t> rows;

private:
    int wanted_;
};

gifw::Bytes tallGif(bool interlaced) {
    gifw::GifBuilder b;
    b.start(16, 200, gifw::testPalette(16));
    gifw::Frame f;
    f.width = 16;
    f.height = 200;
    f.interlaced = interlaced;
    f.pixels = tooltest::patternPixels(16, 200, 16, 2);
    return b.frame(f).trailer().build();
}

} // namespace

TEST(RowCapture, APullEndsWhenItsSinksAreDone) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        const gifw::Bytes bytes = tallGif(interlaced);
        qxanim::detail::InputStream input;
        input.openMemory(bytes.data(), bytes.size());
        qxanim::detail::GifSession session(input, false);
        qxanim::detail::FrameInfo frame;
        ASSERT_TRUE(session.nextFrame(frame));
        FewRows sink(5);
        int calls = 0;
        qxanim::detail::RowReport report;
        if (interlaced) {
            qxanim::detail::InterlacedRows rows;
            ASSERT_TRUE(rows.pull(session, frame, {&sink}, [&] { ++calls; }, report));
        } else {
            report = qxanim::detail::pullRows(session, frame, {&sink}, [&] { ++calls; });
        }
        // An interlaced GIF stores row 1 after the 100 even rows, yet the sink must still get rows
        // 0 to 4 from the top down.
        EXPECT_EQ(sink.rows, (std::vector<int32_t>{0, 1, 2, 3, 4}));
        EXPECT_EQ(calls, 5); // of 200
    }
}
