// Why a file could not be read. The reader reports a refusal only as a null
// source; the host tells the causes apart from its own stream and services.
#ifndef QXANIM_REFUSAL_H
#define QXANIM_REFUSAL_H

#include <string>

#include "input_stream.h"
#include "plain_services.h"
#include "qxgifrdr.h"

namespace qxanim::detail {

enum class Refusal { None, CannotRead, NotGif, ColourTableCut, NoFrame, OutOfMemory };

// The plain words a user sees for each refusal; a file that cannot be read
// is told by the system's reason instead.
const char *refusalText(Refusal refusal);

// An allocation of the services failed.
bool allocationFailed(const host::PlainServices &services);

// After startSrcGIF returned null on `input`, with `info` zero-filled
// before the call: out of memory or a read error when the host saw one;
// no frame found when the reader got past the signature and the global
// colour table (it writes infoKind only then); otherwise the host rereads
// the first 13 bytes itself: not a GIF picture when they are short or do
// not begin with "GIF", else the global colour table was cut short.
Refusal diagnoseRefusal(InputStream &input, const host::PlainServices &services, const SrcInfo &info);

} // namespace qxanim::detail

#endif
