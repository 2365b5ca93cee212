#!/usr/bin/env bash
# Installs what the build and tests need, then configures, builds and tests
# every preset. Exits non-zero on any failure. Ends with one line per preset
# saying how many tests were skipped and why (ctest counts a skip as passed).
set -euo pipefail
cd "$(dirname "$0")/.."

PRESETS=(linux-x64 linux-x86 asan windows-x86)

scripts/install_packages.sh

summary=()
print_summary() {
  [ ${#summary[@]} -gt 0 ] || return 0
  echo "=== skipped tests ==="
  printf '%s\n' "${summary[@]}"
}
trap print_summary EXIT

# Some machines run no 32-bit program (their kernel's 32-bit emulation is
# off). There linux-x86's programs run under qemu-i386, through binfmt_misc,
# where that can be set up (as root); Wine cannot start under it, so
# windows-x86 is left out. Sets why_not[PRESET] for a preset left out.
declare -A why_not=()
misc=/proc/sys/fs/binfmt_misc
emulated_i386() { grep -qx enabled $misc/qemu-i386 2>/dev/null; }
check_i386() {
  local probe
  probe=$(mktemp -d)
  echo 'int main(void) { return 0; }' >"$probe/probe.c"
  if ! gcc -m32 "$probe/probe.c" -o "$probe/probe" 2>/dev/null; then
    why_not[linux-x86]="gcc -m32 cannot build a program"
    rm -rf "$probe"
    return
  fi
  if ! emulated_i386 && ! "$probe/probe" 2>/dev/null && [ "$(id -u)" -eq 0 ] && command -v qemu-i386 >/dev/null; then
    [ -e $misc/register ] || mount -t binfmt_misc binfmt_misc $misc || true
    # ELF, 32-bit, little-endian, an executable or a shared object, i386.
    [ ! -e $misc/register ] ||
      printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$(command -v qemu-i386)"':F' >$misc/register || true
  fi
  if ! "$probe/probe" 2>/dev/null; then
    why_not[linux-x86]="this machine runs no 32-bit program, and qemu-i386 could not be set up to run them"
    why_not[windows-x86]="this machine runs no 32-bit program"
  elif emulated_i386; then
    echo "32-bit programs run under qemu-i386 here"
    why_not[windows-x86]="this machine runs 32-bit programs only under qemu-i386, where Wine does not start"
  fi
  rm -rf "$probe"
}
check_i386

echo "=== the demo's build without the tests' tools ==="
scripts/check_demo_build.sh

jobs=$(nproc)
for preset in "${PRESETS[@]}"; do
  if [ -n "${why_not[$preset]:-}" ]; then
    echo "=== $preset: not run: ${why_not[$preset]} ==="
    summary+=("$preset: not run: ${why_not[$preset]}")
    continue
  fi
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"   # linux-x64 includes the memcheck label
  summary+=("$(scripts/skipped_tests.sh "$preset")")
done

echo "=== qxgif under ThreadSanitizer ==="
scripts/tsan.sh

echo "=== fuzz smoke run ==="
bash scripts/fuzz.sh 60
QXGIF_FUZZ_TARGET=tool bash scripts/fuzz.sh 30
