// The files a command works on: those on its command line, then those of
// its --files-from list.
#ifndef QXGIF_TOOL_FILE_LIST_H
#define QXGIF_TOOL_FILE_LIST_H

#include <string>
#include <vector>

namespace qxtool {

// Adds the paths of `list` (a file, or `-` for standard input), one a line;
// empty lines are skipped and a line's final carriage return is dropped.
// False with `why` set when the list cannot be read.
bool readFileList(const std::string &list, std::vector<std::string> &paths, std::string &why);

// The files and the list together, with standard input used at most once;
// false with `why` set otherwise.
bool gatherFiles(std::vector<std::string> &files, const std::string &list, std::string &why);

} // namespace qxtool

#endif
