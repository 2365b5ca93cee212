#!/usr/bin/env bash
# The first thing to run: installs what the build needs (Debian packages,
# when run as root), builds the release preset, shows what the reader makes
# of the samples with `qxgif info`, converts them into out/ with a sheet per
# file, and says where the PNGs are.
#
#   scripts/demo.sh [CMAKE_CONFIGURE_ARGS...]
#   BUILD_DIR=/tmp/b OUT=/tmp/png scripts/demo.sh    build and write elsewhere
set -euo pipefail
cd "$(dirname "$0")/.."

PRESET=release
BUILD_DIR=${BUILD_DIR:-build/$PRESET}
OUT=${OUT:-out}
QXGIF=$BUILD_DIR/tools/qxgif

# Only what the library and qxgif need: the tests' tools (valgrind,
# GoogleTest, Wine) are scripts/test.sh's.
scripts/install_packages.sh build tool

cmake --preset "$PRESET" -B "$BUILD_DIR" "$@"
cmake --build "$BUILD_DIR" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target qxgif

echo
echo "=== $QXGIF info samples/*.gif ==="
"$QXGIF" info samples/*.gif

echo
echo "=== $QXGIF convert --sheet --out $OUT samples/*.gif ==="
mkdir -p "$OUT"
"$QXGIF" convert --sheet --out "$OUT" samples/*.gif
echo
echo "PNG frames and sheets are in $(cd "$OUT" && pwd)/:"
ls "$OUT"
