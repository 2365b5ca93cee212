#!/usr/bin/env bash
# Installs what the build and tests need, then configures, builds and tests
# every preset. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

PRESETS=(linux-x64 linux-x86 asan windows-x86)

scripts/install_packages.sh

echo "=== the demo's build without the tests' tools ==="
scripts/check_demo_build.sh

jobs=$(nproc)
for preset in "${PRESETS[@]}"; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"   # linux-x64 includes the memcheck label
done

echo "=== qxgif under ThreadSanitizer ==="
scripts/tsan.sh

echo "=== fuzz smoke run ==="
bash scripts/fuzz.sh 60
QXGIF_FUZZ_TARGET=tool bash scripts/fuzz.sh 30
