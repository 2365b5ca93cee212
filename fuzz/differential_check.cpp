// giflib's frames against the reader's.
#include "differential_check.h"

#include "giflib/giflib_comparison.h"
#include "giflib/reference_decoder.h"
#include "host.h"

namespace fuzz {
namespace {

// The first condition that holds gives the message; an empty string means that the drive itself
// broke no rule.
std::string hostFault(const host::DriveResult &ours) {
    if (ours.runaway) return "the reader ran away";
    if (ours.overrun) return "the reader wrote past a row";
    if (ours.badRow) return "the reader returned a row outside the frame";
    if (ours.badObject) return "the reader handed out an unusable object";
    if (!ours.servicesClean) return "the reader left blocks or released one wrongly";
    return {};
}

} // namespace

DifferentialReport checkAgainstGiflib(const uint8_t *gif, size_t size) {
    DifferentialReport report;
    if (reference::declaredPixels(gif, size) > DIFFERENTIAL_PIXEL_BUDGET) return report;
    const reference::Result theirs = reference::decodeWithGiflib(gif, size);
    if (!theirs.ok || theirs.extensionMisread) return report;
    report.compared = true;
    const host::DriveResult ours = host::drive(gif, size);
    report.fault = hostFault(ours);
    if (!report.fault.empty()) return report;
    if (!ours.opened) {
        // A file without any image is refused at the start, by design.
        if (!theirs.frames.empty()) report.fault = "giflib reads the file, the reader refuses it";
        return report;
    }
    reference::Comparison c = reference::compareWithGiflib(ours, theirs);
    if (!c.mismatches.empty() && !c.partlyComparedFrames.empty()) {
        // Whether the reader wrote the row where it parts from giflib shows
        // only against another fill; a second drive only then.
        host::DriveOptions otherFill;
        otherFill.unwrittenByte = uint8_t(~otherFill.unwrittenByte);
        const host::DriveResult refilled = host::drive(gif, size, otherFill);
        c = reference::compareWithGiflib(ours, theirs, &refilled);
    }
    for (const std::string &m : c.mismatches) report.fault += (report.fault.empty() ? "" : "; ") + m;
    return report;
}

} // namespace fuzz
