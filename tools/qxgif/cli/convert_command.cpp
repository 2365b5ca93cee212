// `qxgif convert`: files in parallel (sources share nothing), each on one
// worker from start to end.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "commands.h"
#include "console.h"
#include "convert_file.h"
#include "input_stream.h"
#include "units.h"
#include "output_names.h"
#include "atomic_files.h"

namespace qxtool {
namespace {

constexpr const char *STDIN_STEM = "stdin";

std::string stemOf(const std::string &file) {
    return file == STDIN_NAME ? STDIN_STEM : std::filesystem::path(file).stem().string();
}

// Two files whose frames get the same names (one stem, or a --name without
// %s): the later ones are refused, named with the file that keeps the names.
std::vector<std::string> nameClashes(const std::vector<std::string> &files, const NameTemplate &names) {
    std::vector<std::string> clashes(files.size());
    std::map<std::string, std::string> owners;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto inserted = owners.emplace(names.clashKey(stemOf(files[i])), files[i]);
        if (!inserted.second) clashes[i] = inserted.first->second;
    }
    return clashes;
}

// The console, once there is one, for the interrupt to clear its line.
void clearConsole(void *slot) {
    Console *console = static_cast<std::atomic<Console *> *>(slot)->load();
    if (console != nullptr) console->clearNow();
}

} // namespace

int runConvert(const CommandLine &line) {
    // A file beyond the size limit of the shell is a write error to report,
    // not the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    AtomicFiles parts;
    std::atomic<Console *> consoleSlot{nullptr};
    const InterruptGuard guard(parts, clearConsole, &consoleSlot); // before any other thread
    Console console(line.files.size(), true);
    consoleSlot = &console;
    std::string why;
    if (!makeOutputDir(line.outDir, why)) {
        console.message("cannot write " + line.outDir + ": " + why);
        consoleSlot = nullptr;
        return EXIT_REFUSED;
    }
    ConvertSettings settings;
    settings.outDir = line.outDir;
    settings.pad = line.pad;
    settings.sheet = line.sheet;
    settings.coalesce = line.coalesce;
    settings.cell = line.cell;
    if (line.maxFramePixels >= 0) settings.maxFramePixels = line.maxFramePixels;
    settings.animation = line.animation;
    settings.names = line.names;
    settings.colour = line.colour;
    settings.compression = line.compression;
    if (line.maxMemory > 0) settings.maxMemory = line.maxMemory;
    settings.frames = line.frames;
    const std::vector<std::string> clashes = nameClashes(line.files, line.names);

    std::atomic<size_t> next{0};
    std::atomic<bool> allDone{true};
    auto work = [&] {
        for (size_t i = next++; i < line.files.size(); i = next++) {
            const std::string &file = line.files[i];
            bool done;
            if (!clashes[i].empty()) {
                console.fileMessage(i, file + ": same output names as " + clashes[i] + "; not converted");
                done = false;
            } else {
                FileConsole fileConsole(console, i);
                done = convertFile(file, stemOf(file), settings, fileConsole, parts);
            }
            if (!done) allDone = false;
            console.fileDone(i);
        }
    };
    const size_t workers = std::min<size_t>(line.jobs, line.files.size());
    // Threads the files leave over go to the frames of each.
    settings.threads = unsigned(std::max<size_t>(1, line.jobs / std::max<size_t>(1, workers)));
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread &t : threads) t.join();
    consoleSlot = nullptr;
    return allDone ? EXIT_DONE : EXIT_REFUSED;
}

} // namespace qxtool
