#!/usr/bin/env bash
# Instructions a code: the reader's and Wuffs' decodes of every benchmark
# picture counted under valgrind (cachegrind, no cache simulation). Each
# decode is run once and three times in a process of its own; half the
# difference is one decode, without the program's start-up. Run
# scripts/bench.sh first: it builds the program at both widths.
#
#   scripts/bench_instructions.sh [64|32] [picture ...]
set -euo pipefail
cd "$(dirname "$0")/.."
# valgrind and bc, with the bench group's other packages.
scripts/install_packages.sh bench
width=${1:-64}
shift || true
if [ "$width" = 64 ]; then dir=${BUILD_DIR_64:-build/linux-x64}; else dir=${BUILD_DIR_32:-build/linux-x86}; fi
program=$dir/bench/qxgif_bench
[ -x "$program" ] || { echo "no $program: run scripts/bench.sh first" >&2; exit 1; }
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
"$program" --write-pictures "$pictures" >/dev/null
instructions() { # file decoder repeats
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$program" --decode-file "$1" "$2" "$3" 2>&1 |
    awk '/I *refs:/ { gsub(",", "", $NF); print $NF }'
}
printf '%-22s %10s %10s %12s %12s\n' picture codes pixels/code "reader/code" "wuffs/code"
for file in "$pictures"/*.gif; do
  name=$(basename "$file" .gif)
  [ "$name" = many_frames ] && continue
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  read -r codes _ pixels _ < <("$program" --decode-file "$file" reader 1)
  line=$(printf '%-22s %10s %10.2f' "$name" "$codes" "$(echo "$pixels / $codes" | bc -l)")
  for decoder in reader wuffs; do
    one=$(instructions "$file" $decoder 1)
    three=$(instructions "$file" $decoder 3)
    line+=$(printf ' %12.1f' "$(echo "($three - $one) / 2 / $codes" | bc -l)")
  done
  echo "$line"
done
