// `qxgif convert` for one file: every frame as an indexed PNG, and the sheet.
#ifndef QXGIF_TOOL_CONVERT_FILE_H
#define QXGIF_TOOL_CONVERT_FILE_H

#include <cstdint>
#include <string>

#include "console.h"

namespace qxtool {

// Frames larger than this are not written: a damaged file can declare
// 65535 x 65535 pixels, which no viewer opens. 8192 x 8192 still passes.
constexpr int64_t MAX_FRAME_PIXELS = int64_t(1) << 26;
// The sheet is not written beyond this either.
constexpr int64_t MAX_SHEET_PIXELS = int64_t(1) << 26;

struct ConvertSettings {
    std::string outDir;
    bool pad = false;
    bool sheet = false;
};

// DIR/<stem>-<frame number, at least 3 digits>.png and DIR/<stem>-sheet.png.
std::string framePath(const std::string &outDir, const std::string &stem, int32_t frameNumber);
std::string sheetPath(const std::string &outDir, const std::string &stem);

// Converts `file` into names made from `stem`; every problem goes to the
// console as one line. True when the file was read and everything written.
bool convertFile(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                 Console &console);

} // namespace qxtool

#endif
