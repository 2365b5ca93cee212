// The Wuffs modules the benchmark builds and declares: the same set in the
// translation unit that holds the implementation and in those that call it.
#ifndef QXGIF_BENCH_WUFFS_CONFIG_H
#define QXGIF_BENCH_WUFFS_CONFIG_H

#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW

#endif
