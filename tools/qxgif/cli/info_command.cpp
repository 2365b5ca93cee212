// `qxgif info`: files one after the other, reports in the order given, each
// written as it is read.
#include <cstdio>
#include <optional>

#include "commands.h"
#include "console.h"
#include "info_report.h"

namespace qxtool {

int runInfo(const CommandLine &line) {
    int status = EXIT_DONE;
    size_t shown = 0;
    // No progress line: the reports go to the same terminal, and are quick.
    Console console(line.files.size(), false);
    std::optional<InfoJson> json;
    if (line.json) json.emplace(stdout);
    for (size_t i = 0; i < line.files.size(); ++i) {
        const std::string &file = line.files[i];
        PictureReport r(
            file, line.pad,
            [&](const std::string &frameProblem) {
                console.message(file + ": " + frameProblem);
                status = EXIT_REFUSED;
            },
            line.frames);
        if (!r.absentFrames().empty()) {
            console.message(file + ": " + absentFramesText(r.absentFrames(), r.screen().frameCount));
            status = EXIT_REFUSED;
        }
        const std::string &problem = r.refused() ? r.refusal() : r.facts().problem;
        if (!problem.empty()) {
            console.message(file + ": " + problem);
            status = EXIT_REFUSED;
        }
        if (!r.refused() && !r.facts().warning.empty()) console.message(file + ": " + r.facts().warning);
        if (json) {
            json->add(r);
        } else if (!r.refused()) {
            if (shown++ > 0) std::fputs("\n", stdout); // a blank line between files
            writeInfoText(r, stdout);
        }
        console.fileDone(i);
    }
    if (json) json->finish();
    return finishStandardOutput() ? status : EXIT_REFUSED;
}

} // namespace qxtool
