#!/usr/bin/env bash
# Season check of the snowpack (release build; not a test): builds bench/snow_season.cpp against the
# release library and runs it on the Col de Porte example point, in a scratch folder.
#   bench/snow_season.sh build/release
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 RELEASE_BUILD_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
lib=$(cd "$1" && pwd)/libzirta_lib.a
work=$(mktemp -d "${TMPDIR:-/tmp}/zirta-snow.XXXXXX")
trap 'rm -rf "$work"' EXIT
${CXX:-g++} -std=c++20 -O2 -ffp-contract=off -I"$root/src" "$root/bench/snow_season.cpp" "$lib" -pthread -o "$work/snow_season"
cp "$root/examples/col-de-porte/input.txt" "$root/examples/col-de-porte/col_de_porte.met" "$work/"
(cd "$work" && ./snow_season input.txt | grep -v "Start of run")
if grep -qiE "nan|inf" "$work"/*.out; then echo "NaN or Inf in the tables"; else echo "tables free of NaN and Inf"; fi
