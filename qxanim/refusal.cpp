// Telling refusals apart from what the host itself saw.
#include "refusal.h"

#include <cstring>

namespace qxanim::detail {
namespace {

// The reader writes this at SrcInfo.infoKind once the signature and the
// global colour table passed; the zero-filled word stays 0 otherwise.
constexpr int32_t INFO_KIND_WRITTEN = 8;
// Header and logical screen descriptor, the reader's first read.
constexpr int32_t HEADER_BYTES = 13;
constexpr char GIF_SIGNATURE[] = "GIF";
constexpr size_t GIF_SIGNATURE_BYTES = 3;

bool startsAsGif(InputStream &input) {
    uint8_t header[HEADER_BYTES];
    if (input.readAt(0, header, HEADER_BYTES) != HEADER_BYTES) return false;
    return std::memcmp(header, GIF_SIGNATURE, GIF_SIGNATURE_BYTES) == 0;
}

} // namespace

const char *refusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::None: return "no problem";
    case Refusal::CannotRead: return "cannot read file";
    case Refusal::NotGif: return "not a GIF picture";
    case Refusal::ColourTableCut: return "colour table cut short";
    case Refusal::NoFrame: return "no frame found";
    case Refusal::OutOfMemory: return "out of memory";
    }
    return "refused";
}

bool allocationFailed(const host::PlainServices &services) { return services.failedAllocations > 0; }

Refusal diagnoseRefusal(InputStream &input, const host::PlainServices &services, const SrcInfo &info) {
    if (allocationFailed(services)) return Refusal::OutOfMemory;
    if (!input.readError().empty()) return Refusal::CannotRead;
    if (info.infoKind == INFO_KIND_WRITTEN) return Refusal::NoFrame;
    if (!startsAsGif(input)) return input.readError().empty() ? Refusal::NotGif : Refusal::CannotRead;
    return Refusal::ColourTableCut;
}

} // namespace qxanim::detail
