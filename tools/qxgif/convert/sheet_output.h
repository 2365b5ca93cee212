// A file's contact sheet: laid out before the first frame comes, each
// frame's thumbnail placed as the frame is finished, written last.
#ifndef QXGIF_TOOL_SHEET_OUTPUT_H
#define QXGIF_TOOL_SHEET_OUTPUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atomic_files.h"
#include "contact_sheet.h"

namespace qxtool {

class SheetOutput {
public:
    // A sheet of `cells` cells of frames of at most `maxWidth` x
    // `maxHeight` pixels; false with `why` set when they do not fit.
    bool make(int64_t cells, int64_t maxWidth, int64_t maxHeight, int32_t cell, std::string &why);
    explicit operator bool() const { return sheet_ != nullptr; }
    const SheetLayout &layout() const { return sheet_->layout(); }
    void place(int64_t cell, const Thumbnail &thumbnail) { sheet_->place(cell, thumbnail); }
    // Writes it as an RGB PNG at `path`; false with `why` set. libpng's
    // warnings go to `warnings`.
    bool write(const std::string &path, int compression, AtomicFiles &parts, std::string &why,
               std::vector<std::string> &warnings) const;

private:
    std::unique_ptr<Sheet> sheet_;
};

} // namespace qxtool

#endif
