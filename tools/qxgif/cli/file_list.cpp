// Reading --files-from lists.
#include "file_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "input_stream.h"
#include "units.h"

namespace qxtool {
namespace {

// A last line without a newline still counts. A line holding only a carriage return is empty once
// that is dropped, so it is skipped too.
void addLines(std::istream &in, std::vector<std::string> &paths) {
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
    }
}

} // namespace

bool readFileList(const std::string &list, std::vector<std::string> &paths, std::string &why) {
    if (list == STDIN_NAME) {
        addLines(std::cin, paths);
        if (!std::cin.bad()) return true;
        why = "cannot read the file list from standard input";
        return false;
    }
    std::ifstream in(list);
    if (!in) {
        why = "cannot read the file list " + list + ": " + std::strerror(errno);
        return false;
    }
    addLines(in, paths);
    // getline stops the same way at the end of the file and on a read error; only bad() tells the
    // error apart.
    if (!in.bad()) return true;
    why = "cannot read the file list " + list + ": " + std::strerror(errno);
    return false;
}

bool gatherFiles(std::vector<std::string> &files, const std::string &list, std::string &why) {
    if (!list.empty() && !readFileList(list, files, why)) return false;
    // Counted after the list was appended, so a `-` written inside the list counts as well. Files
    // {"-"} with the list itself from `-` give 1 + 1 = 2 and are refused.
    const auto stdinUses = std::count(files.begin(), files.end(), STDIN_NAME) + (list == STDIN_NAME ? 1 : 0);
    if (stdinUses > 1) {
        why = "standard input (-) can be read only once";
        return false;
    }
    if (files.empty()) {
        why = "no GIF file given";
        return false;
    }
    return true;
}

} // namespace qxtool
