#!/usr/bin/env bash
# Benchmark (release build; not a test): runs the Col de Porte example point with the zirta
# executable given as the only argument and prints records per second, seconds per simulated year
# of hourly records and the peak memory of the run.
#   bench/run_bench.sh build/release/zirta [repeats]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PATH_TO_ZIRTA [REPEATS]" >&2
  exit 2
fi
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repeats=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/examples/col-de-porte"
work=$(mktemp -d "${TMPDIR:-/tmp}/zirta-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

cp "$src/input.txt" "$src/col_de_porte.met" "$work/"
records=$(head -1 "$src/col_de_porte.met" | awk '{print $1}')
step_h=$(head -1 "$src/col_de_porte.met" | awk '{print $9}')

best=""
peak_kb=0
for ((k = 1; k <= repeats; k++)); do
  if [ -x /usr/bin/time ]; then
    (cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$exe" input.txt >"$work/stdout.txt")
    read -r secs kb <"$work/time.txt"
  else
    start=$(date +%s.%N)
    (cd "$work" && "$exe" input.txt >"$work/stdout.txt")
    secs=$(echo "$(date +%s.%N) - $start" | bc -l)
    kb=0
  fi
  if [ -z "$best" ] || awk -v a="$secs" -v b="$best" 'BEGIN{exit !(a < b)}'; then best=$secs; fi
  if [ "$kb" -gt "$peak_kb" ]; then peak_kb=$kb; fi
done

awk -v n="$records" -v s="$best" -v h="$step_h" -v kb="$peak_kb" -v r="$repeats" 'BEGIN {
  if (s <= 0) s = 0.001
  rate = n / s
  printf "records:                  %d (%g h each)\n", n, h
  printf "best wall time of %d runs: %.3f s\n", r, s
  printf "records per second:       %.0f\n", rate
  printf "seconds per simulated year: %.2f\n", 8760 / h / rate
  if (kb > 0) printf "peak memory:              %.1f MB\n", kb / 1024
  else printf "peak memory:              unknown (/usr/bin/time not installed)\n"
}'
