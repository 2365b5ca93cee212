// The differential check as a plain program: every file given, or every file
// of a folder given, checked against giflib without libFuzzer (and with any
// compiler), so the corpus and past findings run as a test.
//
//   qxgif_differential_replay FILE_OR_FOLDER...
//
// Exit status: 0 when no compared file differs and at least one was
// compared; 1 otherwise; 77 (a skipped test) when a folder is missing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "differential_check.h"
#include "host.h"

namespace {

namespace fs = std::filesystem;

constexpr int SKIPPED = 77;

std::vector<fs::path> inputsIn(const fs::path &path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return {path};
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(path, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    size_t files = 0, compared = 0, differing = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!fs::exists(argv[i], ec)) {
            std::printf("%s: not found, skipped\n", argv[i]);
            return SKIPPED;
        }
        for (const fs::path &input : inputsIn(argv[i])) {
            const std::vector<uint8_t> bytes = host::readFile(input.string());
            const fuzz::DifferentialReport report = fuzz::checkAgainstGiflib(bytes.data(), bytes.size());
            ++files;
            if (report.compared) ++compared;
            if (!report.fault.empty()) {
                ++differing;
                std::printf("%s: %s\n", input.c_str(), report.fault.c_str());
            }
        }
    }
    std::printf("%zu files, %zu compared with giflib, %zu differ\n", files, compared, differing);
    return differing == 0 && compared > 0 ? 0 : 1;
}
