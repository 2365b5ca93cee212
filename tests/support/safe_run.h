// What every run through host::drive must hold, whatever the file and the
// faults injected.
#ifndef QXGIF_TEST_SAFE_RUN_H
#define QXGIF_TEST_SAFE_RUN_H

#include "host.h"

namespace safety {

// The sequence ended within its bounds, nothing was written past a row, no
// row number or object was unusable, every block went back through the
// right operation and none is live. Each broken rule is its own failure.
void expectSafeRun(const host::DriveResult &r);

} // namespace safety

#endif
