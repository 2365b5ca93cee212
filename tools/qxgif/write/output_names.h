// The names of what convert writes: DIR/<stem>-<frame number>.png, the
// number padded to as many digits as the file's frame count has (3 at
// least), so that the names sort in frame order; or a template of the
// user's own (--name); and DIR/<stem>-sheet.png.
#ifndef QXGIF_TOOL_OUTPUT_NAMES_H
#define QXGIF_TOOL_OUTPUT_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace qxtool {

// A file name with the input's stem and the frame number in it, made of
// text, %s (the stem), %d or %0Nd (the frame number, N from 1 to 9) and %%
// (a %). The default has the number at the frame count's width.
class NameTemplate {
public:
    NameTemplate(); // <stem>-<number>.png
    // False with `why` set when `text` is no template or names a file
    // outside the output directory.
    static bool parse(const std::string &text, NameTemplate &out, std::string &why);

    // The name of frame `number` of a file of `frameCount` frames.
    std::string name(const std::string &stem, int32_t number, int32_t frameCount) const;
    // The same for two stems whose frames get the same names.
    std::string clashKey(const std::string &stem) const;

private:
    enum class Kind { Text, Stem, Number };
    struct Part {
        Kind kind;
        std::string text; // Kind::Text
        int width;        // Kind::Number: the least number of digits; 0: the frame count's, 3 at least
    };
    std::vector<Part> parts_;
};

std::string framePath(const std::string &outDir, const NameTemplate &names, const std::string &stem, int32_t number,
                      int32_t frameCount);
std::string sheetPath(const std::string &outDir, const std::string &stem);

// Makes DIR with any parents it lacks; false with `why` set to the system's
// reason from the step that failed.
bool makeOutputDir(const std::string &dir, std::string &why);

} // namespace qxtool

#endif
