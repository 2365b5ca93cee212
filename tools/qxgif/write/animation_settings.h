// What `convert --to webp|apng` was asked for.
#ifndef QXGIF_TOOL_ANIMATION_SETTINGS_H
#define QXGIF_TOOL_ANIMATION_SETTINGS_H

namespace qxtool {

// None: a PNG per frame.
enum class AnimationFormat { None, Webp, Apng };

// --quality of a lossless WebP.
constexpr int LOSSLESS = -1;
constexpr int MIN_QUALITY = 0, MAX_QUALITY = 100;

struct AnimationSettings {
    AnimationFormat format = AnimationFormat::None;
    int quality = LOSSLESS; // WebP only: MIN_QUALITY to MAX_QUALITY for lossy
    bool rawDelays = false; // the delays as stored, not as browsers play them
};

} // namespace qxtool

#endif
