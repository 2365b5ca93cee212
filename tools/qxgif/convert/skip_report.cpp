// The skipped frames' lines.
#include "skip_report.h"

#include "rgba_palette.h"

namespace qxtool {

// Sorts the numbers of skipped frames by reason as they come, and turns each group that has frames
// into one sentence at the end. add() only collects and lines() reads without clearing, so lines()
// belongs after the last add(). Skip::None is accepted and ignored.
void SkipReport::add(Skip why, int32_t frame) {
    switch (why) {
    case Skip::Empty: empty_.add(frame); break;
    case Skip::OverLimit: overLimit_.add(frame); break;
    case Skip::TooColourful: tooColourful_.add(frame); break;
    case Skip::None: break;
    }
}

// A reason without frames gives no line, so a file with nothing skipped yields an empty list.
// one() picks between "has" and "have".
std::vector<std::string> SkipReport::lines(int64_t maxFramePixels) const {
    std::vector<std::string> lines;
    if (!empty_.empty()) lines.push_back(empty_.text() + (empty_.one() ? " has" : " have") + " no pixels; not written");
    if (!overLimit_.empty()) {
        const bool one = overLimit_.one();
        lines.push_back(overLimit_.text() + (one ? " has" : " have") + " more pixels than --max-frame-pixels " +
                        std::to_string(maxFramePixels) + "; not written (--max-frame-pixels 0 lets " +
                        (one ? "it" : "them") + " through)");
    }
    if (!tooColourful_.empty()) {
        lines.push_back(tooColourful_.text() + (tooColourful_.one() ? " has" : " have") + " more than " +
                        std::to_string(RgbaPalette::MAX_ENTRIES) + " colours for --indexed; not written");
    }
    return lines;
}

} // namespace qxtool
