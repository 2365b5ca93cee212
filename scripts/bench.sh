#!/usr/bin/env bash
# Builds the benchmark program for x86-64 (the linux-x64 preset) and for
# 32-bit x86 (the linux-x86 preset) and runs it at each width: the
# correctness check (the reader's pixels equal giflib's and Wuffs'), the
# memory report, the interleaved trials against Wuffs and giflib on one
# pinned core and the program's table. Then one table of both widths: each
# picture's ratio to Wuffs beside its target, and the geometric means.
# The reader is compiled into the program without position-independent code,
# as the DLL is built; the script checks the compile commands for it. Not
# part of scripts/test.sh: timings have no place in CI.
#
#   scripts/bench.sh [--width 64|32] [program flags]
#   e.g. scripts/bench.sh --width 32 --trials 15
#        scripts/bench.sh --width 64 --benchmark_filter='/photo256$'   (Google Benchmark runs too)
#
# Environment:
#   BUILD_DIR_64, BUILD_DIR_32   build directories (default the presets' own,
#                                build/linux-x64 and build/linux-x86)
#   BENCH_JOBS                   build jobs (default 6)
set -euo pipefail
cd "$(dirname "$0")/.."
# The presets build the tests and tools too, and both widths need their
# packages: the same groups as scripts/test.sh but for Windows and fuzzing.
scripts/install_packages.sh build tool test bench

usage() { echo "usage: scripts/bench.sh [--width 64|32] [benchmark flags]" >&2; exit 2; }
widths=(64 32)
program_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --width) [ $# -ge 2 ] || usage; width_arg=$2; shift 2 ;;
    --width=*) width_arg=${1#--width=}; shift ;;
    *) program_args+=("$1"); shift; continue ;;
  esac
  case "$width_arg" in
    64|32) widths=("$width_arg") ;;
    *) usage ;;
  esac
done
jobs=${BENCH_JOBS:-6}

preset_for() { [ "$1" = 64 ] && echo linux-x64 || echo linux-x86; }
build_dir_for() {
  if [ "$1" = 64 ]; then echo "${BUILD_DIR_64:-build/linux-x64}"; else echo "${BUILD_DIR_32:-build/linux-x86}"; fi
}

# No -fPIC or -fPIE may reach the reader's sources or the program, and the
# program must be linked as a fixed-address executable.
check_no_pic() {
  local dir=$1 commands
  commands=$(grep '"command":' "$dir/compile_commands.json" | grep -E 'qxgif_bench(_reader)?\.dir/' || true)
  if [ -z "$commands" ]; then
    echo "$dir/compile_commands.json: no compile command for the benchmark" >&2
    return 1
  fi
  if grep -qiE -- '-f(pic|pie)( |$)' <<<"$commands" || grep -qv -- '-fno-pie' <<<"$commands"; then
    echo "$dir: position-independent code reaches the benchmark's reader" >&2
    return 1
  fi
  if ! readelf -h "$dir/bench/qxgif_bench" | grep -qE 'Type: +EXEC'; then
    echo "$dir/bench/qxgif_bench: not linked at a fixed address (PIE)" >&2
    return 1
  fi
}

summaries=$(mktemp -d)
trap 'rm -rf "$summaries"' EXIT
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%d)"
for width in "${widths[@]}"; do
  preset=$(preset_for "$width")
  dir=$(build_dir_for "$width")
  echo "=== $width-bit ($preset, $dir) ==="
  cmake --preset "$preset" -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  cmake --build "$dir" --target qxgif_bench -j "$jobs" >/dev/null
  if [ ! -x "$dir/bench/qxgif_bench" ]; then
    echo "no benchmark program in $dir: it needs libbenchmark-dev, libgif-dev and libstb-dev for this width (scripts/test.sh installs them)" >&2
    exit 1
  fi
  check_no_pic "$dir"
  "$dir/bench/qxgif_bench" --summary "$summaries/$width.tsv" ${program_args[@]+"${program_args[@]}"}
done

# One row per picture, a ratio and a target column per width run; pictures
# in the order of the first width's table.
echo
for width in "${widths[@]}"; do cat "$summaries/$width.tsv"; done | awk -F'\t' '
  !($1 in seen) { seen[$1] = 1; order[++nwidths] = $1 }
  !($2 in row) { row[$2] = 1; pictures[++npictures] = $2 }
  { ratio[$1, $2] = $3; target[$1, $2] = $4; timed[$1]++; met[$1] += $5; logs[$1] += log($3) }
  END {
    if (npictures == 0) exit
    header = "| picture |"; rule = "|---|"
    for (w = 1; w <= nwidths; w++) { header = header " " order[w] " | target |"; rule = rule "---|---|" }
    print header; print rule
    for (p = 1; p <= npictures; p++) {
      line = "| " pictures[p] " |"
      for (w = 1; w <= nwidths; w++) {
        k = order[w] SUBSEP pictures[p]
        line = line ((k in ratio) ? " " ratio[k] "x | " target[k] "x |" : " | |")
      }
      print line
    }
    for (w = 1; w <= nwidths; w++)
      printf "%s: %d of %d pictures at or above their target; geometric mean %.2fx\n", order[w], met[order[w]],
        timed[order[w]], exp(logs[order[w]] / timed[order[w]])
  }'

# qxgif indexing files of many 1x1 frames (made at run time): time and peak
# memory must grow linearly with the frame count.
qxgif_tool="${BUILD_DIR_64:-build/linux-x64}/tools/qxgif"
if [ -x "$qxgif_tool" ]; then
  echo
  python3 scripts/info_frames.py "$qxgif_tool"
fi
