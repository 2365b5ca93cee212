// The tool's input: a GIF file, or standard input read into memory, is the
// plain host's stream, offered to the reader and to the tool itself by
// offset; it keeps what went wrong in the system's own words.
#ifndef QXANIM_INPUT_STREAM_H
#define QXANIM_INPUT_STREAM_H

#include "plain_stream.h"

namespace qxanim::detail {

using host::STDIN_NAME;
using InputStream = host::PlainStream;

} // namespace qxanim::detail

#endif
