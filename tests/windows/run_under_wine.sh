#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build tree's own:
#   run_under_wine.sh PREFIX PROGRAM [ARGUMENTS...]
#   run_under_wine.sh PREFIX --prepare      only make the prefix
# The first call creates the prefix; calls made meanwhile (ctest -j, test
# discovery) wait for it on a lock, and a prefix left half-made by an
# interrupted run is made again. Works without a display and without stdin.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENTS...] | $0 PREFIX --prepare" >&2
  exit 2
fi
prefix=$(realpath -m -- "$1") # Wine takes only absolute prefixes
shift

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
# Nothing here needs .NET or a browser engine; without these overrides Wine
# would offer to install them when it creates the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

ready="$prefix/.qxgif-prefix-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$ready" ]; then
    rm -rf "$prefix"
    if ! wine wineboot --init </dev/null >"$prefix.log" 2>&1; then
      echo "$0: making the Wine prefix $prefix failed:" >&2
      cat "$prefix.log" >&2
      exit 1
    fi
    # The registry reaches the disk when the server exits.
    wineserver --wait
    touch "$ready"
  fi
  exec 9>&-
fi

if [ "$1" = --prepare ]; then
  exit 0
fi
exec wine "$@" </dev/null
