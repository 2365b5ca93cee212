// Wuffs' implementation, built once for the benchmark (a peer, never part
// of the reader): only the modules a GIF decode needs.
#define WUFFS_IMPLEMENTATION
#include "wuffs_config.h"
#include "wuffs-v0.4.c"
