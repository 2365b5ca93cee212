// Running the peers.
#include "tool/support/peer_tools.h"

#include <unistd.h>

#include <sstream>

namespace tooltest {
namespace {

// Prints, per file, the frames loaded and then the error, tab-separated.
constexpr const char *PILLOW_FRAMES = R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    frames, error = 0, ''
    try:
        image = Image.open(path)
        while True:
            image.seek(frames)
            image.load()
            frames += 1
    except EOFError:
        pass
    except Exception as e:
        error = str(e).replace('\t', ' ').replace('\n', ' ') or type(e).__name__
    print('%d\t%s' % (frames, error))
)";

} // namespace

bool installed(const char *program) { return access(program, X_OK) == 0; }

// The static keeps the answer for the life of the process, so Python is started at most once to
// find it. Checking the interpreter first matters: run() records a test failure when a program
// cannot be spawned, where a test should merely skip.
bool havePillow() {
    static const bool have = installed(PYTHON) && run(PYTHON, {"-c", "import PIL.Image"}).status == 0;
    return have;
}

bool magick(const std::vector<std::string> &arguments) {
    const RunResult r = run(IMAGEMAGICK, arguments);
    return r.exited && r.status == 0;
}

// Readings come back in the order of the paths, one per printed line. If Python itself fails,
// there are no lines and the vector is empty, so check its size before indexing.
std::vector<PillowReading> pillowRead(const std::vector<std::string> &paths) {
    std::vector<std::string> arguments = {"-c", PILLOW_FRAMES};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    const RunResult r = run(PYTHON, arguments);
    std::vector<PillowReading> readings;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        PillowReading reading;
        // A line "3\tbad data" gives frames 3 and error "bad data"; stoi throws if a line does not
        // begin with a number.
        reading.frames = std::stoi(line.substr(0, tab));
        if (tab != std::string::npos) reading.error = line.substr(tab + 1);
        readings.push_back(reading);
    }
    return readings;
}

} // namespace tooltest
