#!/usr/bin/env bash
# Builds the benchmark program with the linux-x64 preset and runs it: the
# correctness check, the memory report, the timings (three repetitions, the
# medians make the table) and the closing table, whose last line sums up the
# reader's speed against giflib row by row. Not part of scripts/test.sh:
# timings have no place in CI.
#
#   scripts/bench.sh [benchmark flags]        e.g. --benchmark_filter=photo
#   BUILD_DIR=/tmp/b scripts/bench.sh         build somewhere else than build/linux-x64
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build/linux-x64}
cmake --preset linux-x64 -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target qxgif_bench -j "$(nproc)" >/dev/null
if [ ! -x "$build_dir/bench/qxgif_bench" ]; then
  echo "no benchmark program: it needs libbenchmark-dev, libgif-dev and libstb-dev (scripts/test.sh installs them)" >&2
  exit 1
fi
echo "$(nproc) cores, $(date -u +%Y-%m-%d)"
exec "$build_dir/bench/qxgif_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
