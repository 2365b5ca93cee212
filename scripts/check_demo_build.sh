#!/usr/bin/env bash
# Runs scripts/demo.sh, in a build directory of its own, with the tests'
# tools out of reach: valgrind and Wine are not on PATH (and CMake's own
# search of the system bin directories is off), GoogleTest's sources and
# package cannot be found. The demo must configure, build and convert the
# samples all the same; a preset or option that pulls the tests' tools into
# it fails here.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/qxgif-demo-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

# PATH: every program of the system's bin directories but the hidden ones.
mkdir "$work/bin"
IFS=: read -ra path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  for program in "$dir"/*; do
    name=${program##*/}
    case $name in valgrind* | vgdb | wine*) continue ;; esac
    [ -x "$program" ] && [ ! -e "$work/bin/$name" ] && ln -s "$program" "$work/bin/$name"
  done
done
for hidden in valgrind wine; do
  if PATH=$work/bin command -v "$hidden" >/dev/null; then
    echo "$0: $hidden is still on the reduced PATH" >&2
    exit 1
  fi
done

ignored=$(IFS=';'; echo "${path_dirs[*]}")
if ! PATH=$work/bin BUILD_DIR=$work/build OUT=$work/out scripts/demo.sh \
       "-DCMAKE_IGNORE_PATH=$ignored" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
       "-DQXGIF_GTEST_SOURCE=$work/no-googletest" >"$work/demo.log" 2>&1; then
  cat "$work/demo.log" >&2
  echo "$0: the demo failed without valgrind, GoogleTest and Wine" >&2
  exit 1
fi
ls "$work/out"/*-sheet.png >/dev/null
echo "the demo builds and runs without valgrind, GoogleTest and Wine"
