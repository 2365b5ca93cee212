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
  # linux-x64 includes the memcheck label. Under Wine a test process has been
  # seen to die once in a loaded run and pass in every rerun (and clean under
  # valgrind and the sanitizers): there a failed test gets one more try.
  retry=()
  [ "$preset" = windows-x86 ] && retry=(--repeat until-pass:2)
  ctest --preset "$preset" -j "$jobs" "${retry[@]}"
done

echo "=== fuzz smoke run ==="
bash scripts/fuzz.sh 60
