// `qxgif info`: files one after the other, reports in the order given.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "console.h"
#include "info_report.h"

namespace qxtool {

int runInfo(const CommandLine &line) {
    std::vector<PictureReport> reports;
    int status = EXIT_DONE;
    size_t shown = 0;
    // No progress line: the reports go to the same terminal, and are quick.
    Console console(line.files.size(), false);
    for (const std::string &file : line.files) {
        reports.push_back(describePicture(file, line.pad));
        const PictureReport &r = reports.back();
        const std::string &problem = r.refused() ? r.refusal : r.blocks.problem;
        if (!problem.empty()) {
            console.message(file + ": " + problem);
            status = EXIT_REFUSED;
        }
        for (const std::string &frameProblem : r.frameProblems) {
            console.message(file + ": " + frameProblem);
            status = EXIT_REFUSED;
        }
        if (!r.refused() && !line.json) {
            if (shown++ > 0) std::fputs("\n", stdout); // a blank line between files
            std::fputs(infoText(r).c_str(), stdout);
        }
        console.fileDone();
    }
    if (line.json) std::fputs(infoJson(reports).c_str(), stdout);
    return status;
}

} // namespace qxtool
