#!/usr/bin/env bash
# Runs the shipped example points with the zirta executable given as the only argument:
#   examples/run_example.sh build/release/zirta
# Each point runs in a fresh folder examples/<point>/out/: its input and meteorological file are
# copied there, and the program writes its tables, messages and carry-over files there (the property
# tables come with the program, from data/).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 PATH_TO_ZIRTA" >&2
  exit 2
fi
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if [ ! -x "$exe" ]; then
  echo "not an executable: $1" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
met="$root/examples/col-de-porte/col_de_porte.met"

run_point() {  # name of the example folder
  local name=$1
  local src="$root/examples/$name"
  local out="$src/out"
  rm -rf "$out"
  mkdir -p "$out"
  cp "$src/input.txt" "$met" "$out/"
  echo "== $name"
  local status=0
  (cd "$out" && "$exe" input.txt) >"$out/stdout.txt" || status=$?
  cat "$out/stdout.txt"
  if [ "$status" -ne 0 ]; then
    echo "the $name example stopped with status $status (see $out/stdout.txt)" >&2
    exit "$status"
  fi
  echo "tables of $name in $out:"
  (cd "$out" && for f in *.out; do [ -s "$f" ] && printf '  %-16s %8d lines\n' "$f" "$(wc -l <"$f")"; done; true)
}

run_point col-de-porte
run_point open-water
run_point forest
