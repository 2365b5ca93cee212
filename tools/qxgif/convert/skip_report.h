// Frames not written for a reason of their own, told in one line per
// reason once the file is done, however many frames it names.
#ifndef QXGIF_TOOL_SKIP_REPORT_H
#define QXGIF_TOOL_SKIP_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame_selection.h"
#include "units.h"

namespace qxtool {

enum class Skip { None, Empty, OverLimit, TooColourful };

class SkipReport {
public:
    void add(Skip why, int32_t frame);
    // The lines, in the order of the reasons above; `maxFramePixels` is the
    // limit the frames over it were held to.
    std::vector<std::string> lines(int64_t maxFramePixels) const;

private:
    FrameNumbers empty_, overLimit_, tooColourful_;
};

} // namespace qxtool

#endif
