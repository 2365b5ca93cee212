// `qxgif convert` for one file: every frame as a PNG (the raw frame, or the
// screen as a viewer shows it), and the sheet.
#ifndef QXGIF_TOOL_CONVERT_FILE_H
#define QXGIF_TOOL_CONVERT_FILE_H

#include <atomic>
#include <cstdint>
#include <string>

#include "animation_settings.h"
#include "console.h"
#include "frame_selection.h"
#include "units.h"
#include "contact_sheet.h"
#include "output_names.h"
#include "atomic_files.h"
#include "png_file.h"

namespace qxtool {

// What may be held whole, by default: the --coalesce screen (RGBA, and a
// copy when a frame restores the screen before it), an interlaced frame
// (its packed rows). A plain frame goes to its PNG row by row.
constexpr int64_t DEFAULT_MAX_MEMORY = int64_t(512) << 20;
// Frames of more pixels are not written, by default: peers refuse far
// smaller ones as decompression bombs, and this keeps the 20000 x 20000
// frames that only qxgif converts. 0 lifts the limit.
constexpr int64_t DEFAULT_MAX_FRAME_PIXELS = int64_t(1) << 30;

struct ConvertSettings {
    std::string outDir;
    bool pad = false;
    bool sheet = false;
    bool coalesce = false;
    int32_t cell = DEFAULT_SHEET_CELL; // longest side of a sheet cell
    int64_t maxFramePixels = DEFAULT_MAX_FRAME_PIXELS; // frames of more pixels are not written; 0: no limit
    AnimationSettings animation;       // one animated file in place of the PNGs
    NameTemplate names;
    ColourChoice colour = ColourChoice::Fit;
    int compression = DEFAULT_PNG_COMPRESSION;
    int64_t maxMemory = DEFAULT_MAX_MEMORY; // bytes held for a screen or a frame (--max-memory)
    FrameList frames;                  // the frames to write; none: every frame
    unsigned threads = 1;              // threads that decode and write this file's frames
};

// What a conversion did, for the benchmark.
struct ConvertStats {
    std::atomic<int64_t> framesDecoded{0}; // frames selected and decoded, a candidate start of --coalesce included
};

// Converts `file` (a path, or `-`) into names made from `stem`; every
// problem goes to the console as one line. True when the file was read
// whole and everything written.
bool convertFile(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                 FileConsole &console, AtomicFiles &parts, ConvertStats *stats = nullptr);

} // namespace qxtool

#endif
