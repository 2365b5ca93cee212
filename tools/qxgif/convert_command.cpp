// `qxgif convert`: files in parallel (sources share nothing), each on one
// worker from start to end.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "commands.h"
#include "console.h"
#include "convert_file.h"

namespace qxtool {
namespace {

// Converts the files of one command line on a pool of threads. The output directory and the name
// clashes are settled before a thread starts; each worker then takes the next index from a shared
// counter until the list is used up. A file that fails only clears allDone, so the rest are still
// converted and the exit code tells of it.
std::string stemOf(const std::string &file) { return std::filesystem::path(file).stem().string(); }

// Two files with one stem would write the same names: the later ones are
// refused, named with the file that keeps the names.
std::vector<std::string> nameClashes(const std::vector<std::string> &files) {
    // Entry i belongs to files[i], and an empty entry means no clash. For a/cat.gif and b/cat.gif
    // the second entry becomes "a/cat.gif", as emplace() leaves the first owner in place.
    std::vector<std::string> clashes(files.size());
    std::map<std::string, std::string> owners;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto inserted = owners.emplace(stemOf(files[i]), files[i]);
        if (!inserted.second) clashes[i] = inserted.first->second;
    }
    return clashes;
}

} // namespace

int runConvert(const CommandLine &line) {
    Console console(line.files.size(), true);
    std::error_code error;
    std::filesystem::create_directories(line.outDir, error);
    // This check decides, not the error of the creation above, so a directory that was already
    // there is accepted too.
    if (!std::filesystem::is_directory(line.outDir, error)) {
        console.message("cannot write " + line.outDir + ": not a directory that can be made");
        return EXIT_REFUSED;
    }
    ConvertSettings settings;
    settings.outDir = line.outDir;
    settings.pad = line.pad;
    settings.sheet = line.sheet;
    const std::vector<std::string> clashes = nameClashes(line.files);

    std::atomic<size_t> next{0};
    std::atomic<bool> allDone{true};
    auto work = [&] {
        for (size_t i = next++; i < line.files.size(); i = next++) {
            const std::string &file = line.files[i];
            bool done;
            if (!clashes[i].empty()) {
                console.message(file + ": same output names as " + clashes[i] + "; not converted");
                done = false;
            } else {
                done = convertFile(file, stemOf(file), settings, console);
            }
            if (!done) allDone = false;
            console.fileDone();
        }
    };
    const size_t workers = std::min<size_t>(line.jobs, line.files.size());
    std::vector<std::thread> threads;
    // The calling thread is a worker as well, hence the start at 1: 4 jobs and 10 files start
    // three threads.
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    // The threads use this function's locals by reference, so all must have ended before allDone
    // is read and the locals go.
    for (std::thread &t : threads) t.join();
    return allDone ? EXIT_DONE : EXIT_REFUSED;
}

} // namespace qxtool
