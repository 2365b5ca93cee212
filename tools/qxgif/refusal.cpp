// Telling refusals apart from what the host itself saw.
#include "refusal.h"

#include <cstdio>
#include <cstring>

namespace qxtool {
namespace {

// The reader writes this at SrcInfo.infoKind once the signature and the
// global colour table passed; the zero-filled word stays 0 otherwise.
constexpr int32_t INFO_KIND_WRITTEN = 8;
// Header and logical screen descriptor, the reader's first read.
constexpr int32_t HEADER_BYTES = 13;
constexpr char GIF_SIGNATURE[] = "GIF";
constexpr size_t GIF_SIGNATURE_BYTES = 3;

bool startsAsGif(host::HostStream &stream) {
    SrcStream &s = stream.stream;
    if (s.seek(&s, 0, SRC_SEEK_SET) == 0) return false;
    unsigned char header[HEADER_BYTES];
    if (s.read(&s, header, HEADER_BYTES) != HEADER_BYTES) return false;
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

bool allocationFailed(const host::HostServices &services) {
    for (const host::ServiceEvent &e : services.events) {
        if (e.failed && host::isAllocation(e.op)) return true;
    }
    return false;
}

bool readError(const host::HostStream &stream) {
    return stream.file != nullptr && std::ferror(static_cast<std::FILE *>(stream.file)) != 0;
}

Refusal diagnoseRefusal(host::HostStream &stream, const host::HostServices &services, const SrcInfo &info) {
    if (allocationFailed(services)) return Refusal::OutOfMemory;
    if (readError(stream)) return Refusal::CannotRead;
    if (info.infoKind == INFO_KIND_WRITTEN) return Refusal::NoFrame;
    if (!startsAsGif(stream)) return readError(stream) ? Refusal::CannotRead : Refusal::NotGif;
    return Refusal::ColourTableCut;
}

} // namespace qxtool
