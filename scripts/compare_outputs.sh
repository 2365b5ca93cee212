#!/usr/bin/env bash
# Runs two qxgif binaries over every corpus and repro GIF in every mode and
# compares what they write: the files, stdout, stderr and the exit status.
# For a change that must not change qxgif's outputs (a move, a split).
#   scripts/compare_outputs.sh OLD_QXGIF NEW_QXGIF [WORK_DIR]
# Prints each difference and exits 1 when there is one.
set -u
old=$(realpath "$1") new=$(realpath "$2")
work=${3:-$(mktemp -d)}
shared=${QXGIF_SHARED:-/work/shared}
samples=$(dirname "$(realpath "$0")")/../samples
jobs=${COMPARE_JOBS:-4}
mkdir -p "$work"

modes=(
  "info"
  "info --json"
  "convert -j 1"
  "convert -j 4"
  "convert --pad -j 2"
  "convert --rgba --sheet -j 1"
  "convert --indexed -j 4"
  "convert --coalesce -j 1"
  "convert --coalesce -j 4"
  "convert --coalesce --sheet -j 4"
  "convert --to webp -j 1"
  "convert --to webp --quality 80 -j 4"
  "convert --to apng -j 1"
  "convert --to apng --raw-delays --sheet -j 4"
  "convert --frames 2-3,-1 -j 1"
  "convert --frames -2- -j 4"
  "convert --coalesce --frames 2,-1 -j 1"
  "convert --coalesce --frames -3- -j 4"
  "convert --to webp --frames 2- -j 4"
)

# One file in every mode with one binary: DIR/<mode>/{out/,stdout,stderr,status}.
run_one() {
  local bin=$1 gif=$2 dir=$3 i=0
  for mode in "${modes[@]}"; do
    local d="$dir/$i"
    mkdir -p "$d"
    # The output directory is named the same for both binaries, so that
    # messages that name it compare.
    (cd "$d" && if [[ $mode == convert* ]]; then
        timeout 120 "$bin" $mode -o out "$gif" >stdout 2>stderr; echo $? >status
      else
        timeout 120 "$bin" $mode "$gif" >stdout 2>stderr; echo $? >status
      fi)
    i=$((i + 1))
  done
}

compare_file() {
  local gif=$1 key
  key=$(echo "$gif" | sed 's|/|_|g')
  run_one "$old" "$gif" "$work/old/$key"
  run_one "$new" "$gif" "$work/new/$key"
  local i=0
  for mode in "${modes[@]}"; do
    if ! diff -r "$work/old/$key/$i" "$work/new/$key/$i" >/dev/null 2>&1; then
      echo "DIFF: $gif: qxgif $mode"
    fi
    i=$((i + 1))
  done
  rm -rf "$work/old/$key" "$work/new/$key"
}

export old new work
export -f run_one compare_file
export MODES_TEXT
modes_decl=$(declare -p modes)
export modes_decl
find "$shared/corpus" "$shared/repro" "$samples" -name '*.gif' | sort |
  xargs -P "$jobs" -I{} bash -c 'eval "$modes_decl"; compare_file "$1"' _ {} | tee "$work/diffs.txt"
count=$(find "$shared/corpus" "$shared/repro" "$samples" -name '*.gif' | wc -l)
if [[ -s $work/diffs.txt ]]; then
  echo "$(wc -l <"$work/diffs.txt") differences over $count files x ${#modes[@]} modes"
  exit 1
fi
echo "no difference over $count files x ${#modes[@]} modes"
