#!/usr/bin/env bash
# Pass counts (release build; not a test): builds bench/pass_counts.cpp against the release library,
# wrapping the sub-step, heat pass and water pass at link time, and runs it on each input file given,
# in a scratch copy of the file's folder (with the Col de Porte forcing beside it).
#   bench/pass_counts.sh build/release INPUT_FILE...
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 RELEASE_BUILD_DIR INPUT_FILE..." >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
lib=$(cd "$1" && pwd)/libzirta_lib.a
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/zirta-passes.XXXXXX")
trap 'rm -rf "$work"' EXIT
defined=$(nm "$lib" 2>/dev/null | awk '$2 == "T" {print $3}')
wraps=""
for f in sub_divide soil_tmp soil_moisture; do
  sym=$(grep -m1 -E "^_ZN5zirta[0-9]+${f}E" <<<"$defined")
  wraps="$wraps -Wl,--wrap=$sym"
done
${CXX:-g++} -std=c++20 -O2 -ffp-contract=off -I"$root/src" "${PASS_COUNTS_SRC:-$root/bench/pass_counts.cpp}" "$lib" $wraps -pthread \
  -o "$work/pass_counts"
for input in "$@"; do
  dir=$(cd "$(dirname "$input")" && pwd)
  run="$work/$(basename "$dir")"
  mkdir -p "$run"
  cp "$dir"/* "$run/" 2>/dev/null || true
  cp "$root/examples/col-de-porte/col_de_porte.met" "$run/"
  echo "$(basename "$dir"):"
  (cd "$run" && "$work/pass_counts" "$(basename "$input")" | grep "^  ")
done
