// Converting one file: frames are written as they are delivered, so what is
// written stays written whatever happens to later frames or files.
#include "convert_file.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "frame_sheet.h"
#include "gif_session.h"
#include "png_file.h"

namespace qxtool {
namespace {

constexpr int RGB_BYTES = 3;
constexpr int SHEET_BIT_DEPTH = 8;

std::string joinPath(const std::string &dir, const std::string &name) {
    return (std::filesystem::path(dir) / name).string();
}

PngPicture framePicture(const FrameInfo &f, const std::vector<uint8_t> &packed) {
    PngPicture p;
    p.width = f.deliveredWidth;
    p.height = f.deliveredHeight;
    p.indexed = true;
    p.bitDepth = f.bitsPerPixel;
    p.palette = f.palette;
    p.rows = packed.data();
    p.rowBytes = size_t(f.rowBytes);
    return p;
}

// Frames a PNG can hold: sizes above 0, a known depth, a palette, a row
// length that holds the row.
bool writable(const FrameInfo &f) {
    if (f.deliveredWidth <= 0 || f.deliveredHeight <= 0 || f.paletteEntries <= 0) return false;
    if (f.bitsPerPixel != 1 && f.bitsPerPixel != 4 && f.bitsPerPixel != 8) return false;
    return int64_t(f.rowBytes) * 8 >= int64_t(f.deliveredWidth) * f.bitsPerPixel;
}

// "frame 3" or "frames 1-3, 7", from numbers in rising order.
std::string frameList(const std::vector<int32_t> &numbers) {
    std::string text = numbers.size() == 1 ? "frame " : "frames ";
    for (size_t i = 0; i < numbers.size();) {
        size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        if (i > 0) text += ", ";
        text += std::to_string(numbers[i]);
        if (last > i) text += "-" + std::to_string(numbers[last]);
        i = last + 1;
    }
    return text;
}

class FileConversion {
public:
    FileConversion(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                   Console &console)
        : file_(file), stem_(stem), settings_(settings), console_(console) {}

    bool run() {
        GifSession session(file_, settings_.pad);
        if (!session.opened()) return fail(refusalText(session.refusal()));
        FrameInfo frame;
        while (session.nextFrame(frame)) {
            if (!takeFrame(session, frame)) return false;
            console_.frameDone();
        }
        reportSkipped();
        if (session.fault() != Refusal::None) return fail(refusalText(session.fault()));
        if (delivered_ < session.screen().frameCount) {
            fail("only " + std::to_string(delivered_) + " of " + std::to_string(session.screen().frameCount) +
                 " frames could be read");
        }
        if (settings_.sheet) writeSheet();
        return ok_;
    }

private:
    bool fail(const std::string &why) {
        console_.message(file_ + ": " + why);
        ok_ = false;
        return false;
    }

    // False when nothing more of this file should be written.
    bool takeFrame(GifSession &session, const FrameInfo &frame) {
        ++delivered_;
        if (frame.deliveredPixels() > MAX_FRAME_PIXELS) {
            tooLarge_.push_back(frame.number);
            return true;
        }
        if (!writable(frame)) {
            empty_.push_back(frame.number);
            return true;
        }
        std::vector<uint8_t> packed = session.readRows();
        const std::string path = framePath(settings_.outDir, stem_, frame.number);
        if (!writePng(path, framePicture(frame, packed))) return fail("cannot write " + path);
        if (settings_.sheet) keepForSheet(frame, std::move(packed));
        return true;
    }

    // One line for all the frames skipped for one reason.
    void reportSkipped() {
        if (!empty_.empty()) fail(frameList(empty_) + (empty_.size() == 1 ? " has" : " have") + " no pixels; not written");
        if (!tooLarge_.empty()) {
            fail(frameList(tooLarge_) + (tooLarge_.size() == 1 ? " is" : " are") + " larger than the limit of " +
                 std::to_string(MAX_FRAME_PIXELS) + " pixels; not written");
        }
    }

    void keepForSheet(const FrameInfo &frame, std::vector<uint8_t> packed) {
        sheetPixels_ += frame.deliveredPixels();
        if (sheetPixels_ > MAX_SHEET_PIXELS) {
            sheetFrames_.clear(); // the sheet will be refused: keep no memory for it
            return;
        }
        sheetFrames_.push_back(SheetFrame{frame, std::move(packed)});
    }

    void writeSheet() {
        if (sheetPixels_ > MAX_SHEET_PIXELS) {
            fail("sheet of more than " + std::to_string(MAX_SHEET_PIXELS) + " pixels; not written");
            return;
        }
        if (sheetFrames_.empty()) return;
        std::vector<FrameInfo> frames;
        for (const SheetFrame &f : sheetFrames_) frames.push_back(f.info);
        const SheetLayout layout = layoutSheet(frames);
        if (layout.pixels() > MAX_SHEET_PIXELS) {
            fail("sheet of " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                 " pixels is more than the limit of " + std::to_string(MAX_SHEET_PIXELS) + "; not written");
            return;
        }
        const std::vector<uint8_t> rgb = drawSheet(layout, sheetFrames_);
        PngPicture p;
        p.width = int32_t(layout.width);
        p.height = int32_t(layout.height);
        p.indexed = false;
        p.bitDepth = SHEET_BIT_DEPTH;
        p.rows = rgb.data();
        p.rowBytes = size_t(layout.width) * RGB_BYTES;
        const std::string path = sheetPath(settings_.outDir, stem_);
        if (!writePng(path, p)) fail("cannot write " + path);
    }

    const std::string &file_;
    const std::string &stem_;
    const ConvertSettings &settings_;
    Console &console_;
    bool ok_ = true;
    int32_t delivered_ = 0;
    std::vector<int32_t> tooLarge_, empty_; // frames skipped, by number
    int64_t sheetPixels_ = 0;
    std::vector<SheetFrame> sheetFrames_;
};

} // namespace

std::string framePath(const std::string &outDir, const std::string &stem, int32_t frameNumber) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", int(frameNumber));
    return joinPath(outDir, stem + "-" + number + ".png");
}

std::string sheetPath(const std::string &outDir, const std::string &stem) {
    return joinPath(outDir, stem + "-sheet.png");
}

bool convertFile(const std::string &file, const std::string &stem, const ConvertSettings &settings,
                 Console &console) {
    return FileConversion(file, stem, settings, console).run();
}

} // namespace qxtool
