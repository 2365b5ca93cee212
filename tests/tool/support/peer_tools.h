// Other tools that make and judge GIFs at test time, where they are
// installed: ImageMagick's convert, gifsicle, and Pillow under
// /usr/bin/python3. A test that needs one it lacks skips and says so.
#ifndef QXGIF_TOOL_TEST_PEER_TOOLS_H
#define QXGIF_TOOL_TEST_PEER_TOOLS_H

#include <string>
#include <vector>

#include "tool/support/tool_run.h"

namespace tooltest {

constexpr const char *IMAGEMAGICK = "/usr/bin/convert";
constexpr const char *GIFSICLE = "/usr/bin/gifsicle";
constexpr const char *PYTHON = "/usr/bin/python3";

bool installed(const char *program);
bool havePillow();

// ImageMagick's convert with these arguments; true when it succeeded.
bool magick(const std::vector<std::string> &arguments);

// What Pillow makes of a GIF: the frames it loads, in order, before the end
// or its first error, and that error ("" at a clean end).
struct PillowReading {
    int frames = 0;
    std::string error;
};
// One reading per file, from one run of Python.
std::vector<PillowReading> pillowRead(const std::vector<std::string> &paths);

} // namespace tooltest

#define SKIP_WITHOUT(have, what)                                                                                   \
    if (!(have)) GTEST_SKIP() << what << " is not installed"

#endif
