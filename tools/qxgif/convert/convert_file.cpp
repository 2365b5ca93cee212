// One file through the pipeline of its output kind.
#include "convert_file.h"

#include "animation_pipeline.h"
#include "coalesced_frame_pipeline.h"
#include "raw_frame_pipeline.h"

namespace qxtool {

// The animation format is tested first, so coalesce selects a pipeline only when no animation is
// asked for. Each pipeline is a temporary that lives until its run() returns, and serves one file.
bool convertFile(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                 FileConsole &console, AtomicFiles &parts, ConvertStats *stats) {
    if (settings.animation.format != AnimationFormat::None)
        return AnimationPipeline(file, stem, settings, console, parts, stats).run();
    if (settings.coalesce) return CoalescedFramePipeline(file, stem, settings, console, parts, stats).run();
    return RawFramePipeline(file, stem, settings, console, parts, stats).run();
}

} // namespace qxtool
