#!/usr/bin/env bash
# qxgif built with ThreadSanitizer, one file on eight threads in each way a
# file's frames are shared out between them: plain frames, interlaced ones
# through further reader sources, the coalesced screen, the sheet, the
# animated file. Any data race it reports fails the script. Only qxgif is
# built (about half a minute on two cores); the run takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

corpus=${QXGIF_CORPUS_DIR:-../shared/corpus}
gif="$corpus/good/giflib-fire.gif" # 33 interlaced frames
if [[ ! -f $gif ]]; then
  echo "tsan.sh: no $gif; nothing to run" >&2
  exit 1
fi

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "${QXGIF_JOBS:-$(nproc)}" --target qxgif

tool=build/tsan/tools/qxgif
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
RACE=66 # the exit status of a run that ThreadSanitizer stopped
export TSAN_OPTIONS="halt_on_error=1 exitcode=$RACE"
modes=("" "--max-memory 1" "--coalesce" "--sheet --pad" "--coalesce --sheet" "--to webp")
for mode in "${modes[@]}"; do
  status=0
  # shellcheck disable=SC2086 # the mode's words are options of their own
  "$tool" convert -j 8 $mode -o "$out/$RANDOM" "$gif" 2>"$out/err" || status=$?
  if [[ $status -eq $RACE || $status -gt 128 ]]; then
    cat "$out/err" >&2
    echo "tsan.sh: qxgif convert -j 8 $mode: status $status" >&2
    exit 1
  fi
  echo "tsan.sh: convert -j 8 $mode: no race"
done
