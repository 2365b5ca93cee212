#!/usr/bin/env bash
# Installs what the build and tests need, then configures, builds and tests
# every preset. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake g++ g++-multilib libgtest-dev googletest libgif-dev libgif-dev:i386 libpng-dev nlohmann-json3-dev
          clang libclang-rt-14-dev valgrind libbenchmark-dev libstb-dev)
# The Windows DLL: MinGW-w64 cross compiler and 32-bit Wine for its tests,
# without Wine's recommends (fonts, sound, printing: console tests need none).
WINDOWS_PACKAGES=(g++-mingw-w64-i686 wine wine32:i386)
PRESETS=(linux-x64 linux-x86 asan windows-x86)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
missing_windows=()
for p in "${WINDOWS_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing_windows+=("$p")
done
if [ $((${#missing[@]} + ${#missing_windows[@]})) -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update
    if [ ${#missing[@]} -gt 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    fi
    if [ ${#missing_windows[@]} -gt 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing_windows[@]}"
    fi
  else
    echo "missing Debian packages: ${missing[*]} ${missing_windows[*]} (run as root to install them)" >&2
    exit 1
  fi
fi

jobs=$(nproc)
for preset in "${PRESETS[@]}"; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"   # linux-x64 includes the memcheck label
done

echo "=== fuzz smoke run ==="
bash scripts/fuzz.sh 60
