#!/usr/bin/env bash
# The bytes of the PNGs that qxgif convert writes for ten of the corpus'
# largest animations, raw and with --coalesce, beside ImageMagick's and
# ffmpeg's coalesced frames where they are installed; the figures behind
# the PNG choices in docs/qxgif.md.
#
#   bench/png_sizes.sh QXGIF [CONVERT_OPTIONS...]
#   bench/png_sizes.sh build/release/tools/qxgif --compression 9
set -euo pipefail
QXGIF=$(realpath "$1")
shift
CORPUS=${CORPUS:-$(dirname "$0")/../../shared/corpus/good}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FILES="blink-quicksort blink-count-down-color-test gifrs-sample_big wuffs-gifplayer-muybridge pillow-iss634
       nsgif-waves gifrs-moon_impact giflib-welcome2 libgd-bug00060 pillow-animated_hopper"

bytes() { du -cb "$1"/*.png | tail -1 | cut -f1; }

printf '%-28s %12s %12s %12s %12s\n' file raw coalesced imagemagick ffmpeg
for f in $FILES; do
  gif=$CORPUS/$f.gif
  mkdir "$WORK/raw" "$WORK/coalesced" "$WORK/im" "$WORK/ff"
  "$QXGIF" convert "$@" -o "$WORK/raw" "$gif" 2>/dev/null || true
  "$QXGIF" convert --coalesce "$@" -o "$WORK/coalesced" "$gif" 2>/dev/null || true
  im=- ff=-
  if command -v convert >/dev/null; then convert "$gif" -coalesce "$WORK/im/x-%03d.png" && im=$(bytes "$WORK/im"); fi
  if command -v ffmpeg >/dev/null; then
    ffmpeg -v quiet -i "$gif" -vsync 0 "$WORK/ff/x-%03d.png" && ff=$(bytes "$WORK/ff")
  fi
  printf '%-28s %12s %12s %12s %12s\n' "$f" "$(bytes "$WORK/raw")" "$(bytes "$WORK/coalesced")" "$im" "$ff"
  rm -rf "${WORK:?}"/*
done
