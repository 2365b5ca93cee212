// qxgif is built over the animation library's reading and compositing
// units (qxanim/, namespace qxanim::detail): their names are the tool's,
// with the public facts they take from the library's header.
#ifndef QXGIF_TOOL_UNITS_H
#define QXGIF_TOOL_UNITS_H

#include "qxanim/qxanim.h"

namespace qxtool {

using namespace qxanim::detail;
using qxanim::Disposal;
using qxanim::DISPOSE_KEEP;
using qxanim::DISPOSE_TO_BACKGROUND;
using qxanim::DISPOSE_TO_PREVIOUS;
using qxanim::DISPOSE_UNSPECIFIED;
using qxanim::NO_LOOP_COUNT;
using qxanim::NO_TRANSPARENCY;

} // namespace qxtool

#endif
