// libFuzzer entry for qxgif's own reading of a file: its block walk, the
// --frames list and its frame choice, --coalesce and --to webp or apng
// from its starting frame with the frames on one or more threads, the
// sheet, the info report as text and as JSON. The GIF goes to the tool as a file (a memory file, so
// each thread's session opens its own); the PNGs go to a folder in memory
// that is emptied after each input. Sanitizers and the JSON parser catch
// the faults.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "console.h"
#include "convert_file.h"
#include "frame_selection.h"
#include "block_walk.h"
#include "input_stream.h"
#include "units.h"
#include "info_report.h"
#include "atomic_files.h"
#include "tool_input.h"

namespace {

// Screens and frames beyond these are taken by the walk and the reader but
// not drawn or written, so that an input stays quick.
constexpr int64_t MAX_SCREEN_PIXELS = 1 << 14;
constexpr int64_t MAX_FRAME_PIXELS = 1 << 16;
// info, and --coalesce, pull every frame's rows: files that declare more
// pixels than this in all get neither (a 3 KB file of 200 frames of
// 65535 x 65535 takes 7 s of info even optimised).
constexpr int64_t MAX_PULLED_PIXELS = 1 << 24;
constexpr size_t SCREEN_SIZE_AT = 6; // the logical screen's width, then height, little-endian

// The pixels the walk finds declared, frame by frame.
int64_t declaredPixels(const uint8_t *gif, size_t size) {
    host::PlainStream input;
    input.openMemory(gif, size);
    if (size < SCREEN_SIZE_AT + 4) return 0;
    qxtool::GifBlockWalk walk(input);
    int64_t pixels = 0;
    qxtool::BlockFrame f;
    while (walk.nextFrame(f)) pixels += int64_t(f.width) * f.height;
    return pixels;
}

int64_t screenPixels(const uint8_t *gif, size_t size) {
    if (size < SCREEN_SIZE_AT + 4) return 0;
    const uint8_t *p = gif + SCREEN_SIZE_AT;
    return int64_t(p[0] | p[1] << 8) * int64_t(p[2] | p[3] << 8);
}

// The GIF as a file of its own, for as long as the object lives.
class MemoryFile {
public:
    MemoryFile(const uint8_t *data, size_t size) : fd_(memfd_create("qxgif-fuzz", 0)) {
        if (fd_ < 0) std::abort();
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) std::abort();
            done += size_t(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    const std::string &path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

const std::filesystem::path &outputDir() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = std::filesystem::path("/dev/shm") / ("qxgif-tool-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void emptyOutputDir() {
    for (const auto &entry : std::filesystem::directory_iterator(outputDir())) std::filesystem::remove(entry.path());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::ToolInput in = fuzz::decodeToolInput(data, size);
    qxtool::FrameList frames;
    std::string error;
    if (!in.frames.empty() && !qxtool::parseFrameList(in.frames, frames, error)) return 0;
    const MemoryFile file(in.gif, in.gifSize);

    const bool pullable = declaredPixels(in.gif, in.gifSize) <= MAX_PULLED_PIXELS;
    if (pullable) {
        const bool pad = in.flags & fuzz::TOOL_PAD;
        {
            qxtool::PictureReport report(file.path(), pad, [](const std::string &) {}, frames);
            if (!report.refused()) {
                std::FILE *sink = std::fopen("/dev/null", "w");
                if (sink == nullptr) std::abort();
                qxtool::writeInfoText(report, sink);
                std::fclose(sink);
                if (!report.absentFrames().empty())
                    (void)qxtool::absentFramesText(report.absentFrames(), report.screen().frameCount);
            }
        }
        // What the tool writes must be JSON that parses, whatever the file held.
        char *text = nullptr;
        size_t length = 0;
        std::FILE *out = open_memstream(&text, &length);
        if (out == nullptr) std::abort();
        {
            qxtool::PictureReport report(file.path(), pad, [](const std::string &) {}, frames);
            qxtool::InfoJson json(out);
            json.add(report);
            json.finish();
        }
        std::fclose(out);
        const bool parses = nlohmann::json::accept(std::string(text, length));
        std::free(text);
        if (!parses) std::abort();
    }
    if (in.flags & fuzz::TOOL_INFO_ONLY) return 0;

    qxtool::ConvertSettings settings;
    settings.outDir = outputDir().string();
    settings.pad = in.flags & fuzz::TOOL_PAD;
    const bool drawable = pullable && screenPixels(in.gif, in.gifSize) <= MAX_SCREEN_PIXELS;
    settings.coalesce = (in.flags & fuzz::TOOL_COALESCE) && drawable;
    if (drawable && (in.flags & fuzz::TOOL_WEBP)) settings.animation.format = qxtool::AnimationFormat::Webp;
    else if (drawable && (in.flags & fuzz::TOOL_APNG)) settings.animation.format = qxtool::AnimationFormat::Apng;
    settings.sheet = in.flags & fuzz::TOOL_SHEET;
    settings.maxFramePixels = MAX_FRAME_PIXELS;
    settings.frames = frames;
    settings.threads = 1u + (in.flags >> fuzz::TOOL_THREAD_SHIFT & fuzz::TOOL_THREAD_MASK);
    qxtool::Console console(1, false);
    qxtool::FileConsole fileConsole(console, 0);
    qxtool::AtomicFiles parts;
    qxtool::convertFile(file.path(), "fuzz", settings, fileConsole, parts);
    emptyOutputDir();
    return 0;
}
