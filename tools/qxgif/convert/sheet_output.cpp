// The contact sheet as one PNG.
#include "sheet_output.h"

#include "png_file.h"

namespace qxtool {
namespace {

// Turns a contact sheet into one RGB PNG: make() fixes the layout and creates the Sheet,
// thumbnails are then placed into it, and write() streams its rows from top to bottom. make() has
// to succeed before anything else is called, since the layout and the pixels both live in the
// Sheet it creates.
constexpr int TRUE_COLOUR_DEPTH = 8;

std::string sizeText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

} // namespace

bool SheetOutput::make(int64_t cells, int64_t maxWidth, int64_t maxHeight, int32_t cell, std::string &why) {
    SheetLayout layout;
    // On a refusal sheet_ is left as it was, so a fresh object still tests false and the caller
    // can go on without a sheet.
    if (!layoutSheet(cells, maxWidth, maxHeight, cell, layout)) {
        why = "too many frames (" + std::to_string(cells) + ") for a sheet of at most " +
              sizeText(MAX_SHEET_SIDE, MAX_SHEET_SIDE) + " pixels; no sheet";
        return false;
    }
    sheet_ = std::make_unique<Sheet>(layout);
    return true;
}

bool SheetOutput::write(const std::string &path, int compression, AtomicFiles &parts, std::string &why,
                        std::vector<std::string> &warnings) const {
    const SheetLayout &layout = sheet_->layout();
    PngHeader header;
    header.width = int32_t(layout.width);
    header.height = int32_t(layout.height);
    header.colour = PngColour::Rgb;
    header.bitDepth = TRUE_COLOUR_DEPTH;
    header.compression = compression;
    PngWriter png(parts);
    bool written = png.begin(path, header);
    // The first row that fails ends the loop, and the test below then skips finish(), so one
    // branch reports begin, row and finish errors alike.
    for (int64_t y = 0; written && y < layout.height; ++y) written = png.writeRow(sheet_->row(y));
    if (!written || !png.finish()) {
        why = png.error();
        return false;
    }
    warnings = png.warnings();
    return true;
}

} // namespace qxtool
