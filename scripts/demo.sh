#!/usr/bin/env bash
# The first thing to run: installs what the build needs (Debian packages,
# when run as root), builds the default preset, shows what the reader makes
# of the samples with `qxgif info`, converts them into out/ with a sheet per
# file, and says where the PNGs are.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake g++ libgtest-dev googletest libgif-dev libpng-dev nlohmann-json3-dev)
PRESET=linux-x64
QXGIF=build/$PRESET/tools/qxgif
OUT=out

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "missing Debian packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
fi

cmake --preset "$PRESET"
cmake --build --preset "$PRESET" -j "$(nproc)" --target qxgif

echo
echo "=== $QXGIF info samples/*.gif ==="
"$QXGIF" info samples/*.gif

echo
echo "=== $QXGIF convert --sheet --out $OUT samples/*.gif ==="
mkdir -p "$OUT"
"$QXGIF" convert --sheet --out "$OUT" samples/*.gif
echo
echo "PNG frames and sheets are in $(pwd)/$OUT/:"
ls "$OUT"
