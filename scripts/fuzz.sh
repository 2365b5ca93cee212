#!/usr/bin/env bash
# Builds a libFuzzer target (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and fuzzes the reader with it for SECONDS (default 600) of wall-clock time.
#
#   scripts/fuzz.sh [SECONDS]
#   QXGIF_FUZZ_TARGET=differential QXGIF_FUZZ_WORKERS=4 scripts/fuzz.sh 3600
#
# Environment:
#   QXGIF_FUZZ_TARGET   reader (default): option bytes and a GIF through the
#                       whole host sequence and its checks (qxgif_fuzzer);
#                       differential: a GIF whose frames must equal giflib's
#                       wherever giflib decodes it (qxgif_differential_fuzzer);
#                       tool: flags, a --frames list and a GIF through qxgif's
#                       own reading: block walk, frame choice, --coalesce on
#                       one to four threads, sheet, info text and JSON
#                       (qxgif_tool_fuzzer)
#   QXGIF_FUZZ_WORKERS  parallel fuzzing processes (default 1; above 1 uses -fork)
#   QXGIF_FUZZ_BUILD    build directory (default build/fuzz); the growing corpus
#                       is kept between runs in its corpus/ folder (reader),
#                       corpus-differential/ or corpus-tool/ folder
#   QXGIF_CORPUS_DIR    third-party corpus whose files seed the run (default ../shared/corpus)
#
# New crashers (and hangs, out-of-memory inputs) land in fuzz/crashers/
# (fuzz/crashers/differential/ for the differential target); the script
# fails when the run found any. Reproduce one with
#   $QXGIF_FUZZ_BUILD/fuzz/qxgif_fuzzer fuzz/crashers/<file>
#   $QXGIF_FUZZ_BUILD/fuzz/qxgif_differential_fuzzer fuzz/crashers/differential/<file>
#   $QXGIF_FUZZ_BUILD/fuzz/qxgif_tool_fuzzer fuzz/crashers/tool/<file>
set -euo pipefail
cd "$(dirname "$0")/.."
# clang for libFuzzer, giflib for the differential target, the tool's
# libraries for the tool target.
scripts/install_packages.sh build fuzz test tool

seconds=${1:-600}
target=${QXGIF_FUZZ_TARGET:-reader}
workers=${QXGIF_FUZZ_WORKERS:-1}
build=${QXGIF_FUZZ_BUILD:-build/fuzz}
corpus_source=${QXGIF_CORPUS_DIR:-$(pwd)/../shared/corpus}

# 64 KiB of input holds every structure worth reaching; each harness bounds
# the pixels it takes from one input.
MAX_LEN=65536
RSS_LIMIT_MB=2048
TIMEOUT_SECONDS=10
FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DQXGIF_BUILD_TESTS=OFF -DQXGIF_BUILD_TOOLS=ON -DQXGIF_BUILD_BENCH=OFF -DQXGIF_BUILD_EXAMPLES=OFF \
  -DQXGIF_BUILD_FUZZ=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

# Builds one fuzzer (its name, then the suffix of its folders) and names
# its corpus, its findings and a fresh folder of seeds.
prepare() {
  cmake --build "$build" -j "$(nproc)" --target "$1" qxgif_fuzz_seeds
  fuzzer="$build/fuzz/$1"
  corpus="$build/corpus$2"
  findings="fuzz/crashers${2/-//}"
  seeds="$build/seeds$2"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  seed_dirs=("$seeds")
}
no_corpus() { echo "no corpus at $corpus_source: seeding from the writer's fixtures only"; }
# The writer's fixtures, and the corpus files behind them where there are.
seed_with_corpus() {
  if [ -d "$corpus_source" ]; then
    "$build/fuzz/qxgif_fuzz_seeds" "$@" "$seeds" "$corpus_source"
  else
    no_corpus
    "$build/fuzz/qxgif_fuzz_seeds" "$@" "$seeds"
  fi
}

case "$target" in
  reader)
    prepare qxgif_fuzzer ""
    # Seeds behind option bytes: the corpus files and the writer's fixtures.
    seed_with_corpus
    ;;
  differential)
    prepare qxgif_differential_fuzzer -differential
    # Seeds: the writer's fixtures as plain GIFs, and the corpus files as
    # they are.
    "$build/fuzz/qxgif_fuzz_seeds" --gifs "$seeds"
    for folder in good bad; do
      if [ -d "$corpus_source/$folder" ]; then seed_dirs+=("$corpus_source/$folder"); fi
    done
    if [ ${#seed_dirs[@]} -eq 1 ]; then no_corpus; fi
    ;;
  tool)
    prepare qxgif_tool_fuzzer -tool
    # Seeds: the writer's fixtures and the corpus files behind the tool's
    # flags and frame lists.
    seed_with_corpus --tool
    ;;
  *)
    echo "QXGIF_FUZZ_TARGET must be reader, differential or tool, not $target" >&2
    exit 2
    ;;
esac
mkdir -p "$corpus" "$findings"

list_findings() { find "$findings" -maxdepth 1 -type f ! -name .keep | sort; }
before=$(list_findings)

args=(-max_len=$MAX_LEN -rss_limit_mb=$RSS_LIMIT_MB -timeout=$TIMEOUT_SECONDS
      -max_total_time="$seconds" -dict=fuzz/gif.dict -artifact_prefix="$findings/"
      -print_final_stats=1)
if [ "$workers" -gt 1 ]; then
  args+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$fuzzer" "${args[@]}" "$corpus" "${seed_dirs[@]}" || status=$?

new=$(comm -13 <(echo "$before") <(list_findings) | sed '/^$/d')
if [ -n "$new" ]; then
  echo "fuzzing found new crashers:" >&2
  echo "$new" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "the fuzzer exited with status $status" >&2
  exit "$status"
fi
echo "fuzzing ($target): no finding in ${seconds}s"
