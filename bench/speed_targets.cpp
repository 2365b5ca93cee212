// The width this program is built for.
#include "speed_targets.h"

namespace bench {

const char *buildWidth() { return sizeof(void *) == 8 ? "x86-64" : "32-bit"; }

} // namespace bench
