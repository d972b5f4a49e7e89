#!/usr/bin/env bash
# Benchmark (release build; not a test): runs the Col de Porte example point with the zirta
# executable given as the only argument and prints records per second, seconds per simulated year
# of hourly records and the peak memory of the run, and the wall time of the forest example's season;
# the instruction counts of both seasons where valgrind is installed (figures that machine noise does
# not move; the forest's takes some ten minutes); the sub-steps and heat and water passes of both
# (bench/pass_counts.sh, from the release library beside the executable); and the wall and processor
# times of a 16-point multi-point run of varied sites (short grass, forest and bare ground over
# different soils, slopes and aspects) over the same forcing with one worker (ZIRTA_THREADS=1) and with
# the default worker count, each of its points run alone, and the bound they set, and what the machine's
# cores do at once (copies of one point's run, one per core, against one alone). On a machine shared
# with other work the wall times wander; the processor times show whether the workers did more work.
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

# Best wall time (s) of `repeats` runs of zirta in folder $1, the largest resident size (kB) and the
# processor time (user and system, s) of the best run (0 when /usr/bin/time is not installed).
timed_runs() {
  local dir=$1 best="" peak=0 cpu=0 secs kb user sys start
  for ((k = 1; k <= repeats; k++)); do
    if [ -x /usr/bin/time ]; then
      (cd "$dir" && /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$exe" input.txt >"$dir/stdout.txt")
      read -r secs kb user sys <"$work/time.txt"
    else
      start=$(date +%s.%N)
      (cd "$dir" && "$exe" input.txt >"$dir/stdout.txt")
      secs=$(echo "$(date +%s.%N) - $start" | bc -l)
      kb=0 user=0 sys=0
    fi
    if [ -z "$best" ] || awk -v a="$secs" -v b="$best" 'BEGIN{exit !(a < b)}'; then
      best=$secs
      cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN{print u + s}')
    fi
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  echo "$best $peak $cpu"
}

read -r best peak_kb < <(timed_runs "$work")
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

# The forest example: the same season below an evergreen canopy.
forest="$work/forest"
mkdir -p "$forest"
cp "$root/examples/forest/input.txt" "$src/col_de_porte.met" "$forest/"
read -r forest_s _ < <(timed_runs "$forest")
printf "forest season, best wall time of %d runs: %.3f s\n" "$repeats" "$forest_s"

# Instructions executed by one run of each season (valgrind's count of the program's instructions).
irefs() {
  (cd "$1" && valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
     "$exe" input.txt 2>&1 >/dev/null | awk '/I *refs:/ {gsub(",", "", $NF); print $NF}')
}
if command -v valgrind >/dev/null 2>&1; then
  bare_i=$(irefs "$work")
  forest_i=$(irefs "$forest")
  awk -v b="${bare_i:-0}" -v f="${forest_i:-0}" 'BEGIN {
    printf "instructions (valgrind), bare season:   %.0f (%.2fe9)\n", b, b / 1e9
    printf "instructions (valgrind), forest season: %.0f (%.2fe9)\n", f, f / 1e9
  }'
else
  printf "instructions (valgrind):  unknown (valgrind not installed)\n"
fi

# Sub-steps and passes of both seasons.
if [ -f "$(dirname "$exe")/libzirta_lib.a" ]; then
  "$root/bench/pass_counts.sh" "$(dirname "$exe")" "$src/input.txt" "$root/examples/forest/input.txt"
else
  echo "pass counts: no release library beside $exe"
fi

# A multi-point run: 16 site records over the example's forcing, two-layer columns of different
# soils, slopes and aspects, in turn under short grass (class 2, 60 %), under an evergreen needleleaf
# forest (class 3, 70 %, 20 m) and bare.
multi="$work/multi"
mkdir -p "$multi"
cp "$src/col_de_porte.met" "$multi/cdp.met"
cover=("2 60 0 0 0 0" "0 0 0 3 70 20" "0 0 0 0 0 0")
{
  echo "sixteen site records: case id, point id, slope, aspect, elevation, ..., two soil layers"
  for k in $(seq 1 16); do
    echo "$k 1 $(((k * 3) % 25)) $(((k * 47) % 360)) 1325 0 -1 -1 ${cover[$(((k - 1) % 3))]} 0 0 2 999 0 2" \
         "$(((k - 1) % 8 + 1)) 30 UNK_ $(((k - 1) % 3 + 3)) 170 UNK_"
  done
} >"$multi/sites.txt"
printf 'cdp.met !\n0 1 1.0 -1\n-1.0 0.0 1 1 0 50 0\nsites.txt !\nusers.inp !\n' >"$multi/input.txt"
cores=$(nproc 2>/dev/null || echo 1)
# The 1-worker and the default runs alternate, and each gives the best of its repeats: the pace of a
# shared machine wanders by some 10 % from one minute to the next, and alternating lets both runs meet
# the same minutes. Every default run's tables and carry-over are compared with the 1-worker run's.
one="" one_cpu=0 all="" all_kb=0 all_cpu=0 pairs="" same=yes
multi_repeats=$repeats
repeats=1
for ((r = 1; r <= multi_repeats; r++)); do
  read -r secs _ cpu < <(ZIRTA_THREADS=1 timed_runs "$multi")
  if [ -z "$one" ] || awk -v a="$secs" -v b="$one" 'BEGIN{exit !(a < b)}'; then one=$secs one_cpu=$cpu; fi
  mkdir -p "$multi/one"
  cp "$multi"/cdp.zrt "$multi"/cdp.grd "$multi"/cdp.flx "$multi"/zirta_ro_soil.dat "$multi/one/"
  read -r secs2 kb cpu < <(unset ZIRTA_THREADS; timed_runs "$multi")
  if [ -z "$all" ] || awk -v a="$secs2" -v b="$all" 'BEGIN{exit !(a < b)}'; then all=$secs2 all_cpu=$cpu; fi
  if [ "$kb" -gt "$all_kb" ]; then all_kb=$kb; fi
  pairs="$pairs $(awk -v a="$secs" -v b="$secs2" 'BEGIN{printf "%.1f", (b > 0 ? a / b : 0)}')"
  for f in cdp.zrt cdp.grd cdp.flx zirta_ro_soil.dat; do cmp -s "$multi/$f" "$multi/one/$f" || same=NO; done
done
# Each point on its own (a run of its site record alone): a point is one sequential run of its
# records, so no worker count finishes the run sooner than its longest point, nor than the sum of
# the points shared evenly by the cores.
points=""
for k in $(seq 1 16); do
  mkdir -p "$multi/p$k"
  cp "$multi/cdp.met" "$multi/input.txt" "$multi/p$k/"
  { head -1 "$multi/sites.txt"; sed -n "$((k + 1))p" "$multi/sites.txt"; } >"$multi/p$k/sites.txt"
  read -r secs _ < <(ZIRTA_THREADS=1 timed_runs "$multi/p$k")
  points="$points $secs"
done
# The same 16 points as 16 processes of one site each, as many at a time as there are cores: what
# splitting the site file gives. A single busy core runs faster than each of eight busy ones (the
# processor's clock and its shared caches), so this, not the 1-worker run, is the pace the workers can
# reach on all cores.
start=$(date +%s.%N)
seq 1 16 | xargs -P "$cores" -I{} bash -c 'cd "$1/p$2" && if [ -x /usr/bin/time ]; then
    ZIRTA_THREADS=1 /usr/bin/time -f "%U %S" -o cpu.txt "$0" input.txt >/dev/null; else
    ZIRTA_THREADS=1 "$0" input.txt >/dev/null; echo "0 0" >cpu.txt; fi' "$exe" "$multi" {}
split=$(echo "$(date +%s.%N) - $start" | bc -l)
split_cpu=$(cat "$multi"/p*/cpu.txt | awk '{s += $1 + $2} END {print s + 0}')
# The machine's own pace on all its cores: the first point's run alone, and as many copies of it at once
# as there are cores (each in a folder of its own), alternated, best of the repeats of each. The copies
# share nothing, so cores x alone / together is the most any worker count can reach on this machine at
# these minutes.
for ((c = 1; c <= cores; c++)); do
  mkdir -p "$multi/c$c"
  cp "$multi/p1/cdp.met" "$multi/p1/input.txt" "$multi/p1/sites.txt" "$multi/c$c/"
done
alone="" together=""
for ((r = 1; r <= multi_repeats; r++)); do
  read -r secs _ < <(ZIRTA_THREADS=1 timed_runs "$multi/c1")
  if [ -z "$alone" ] || awk -v a="$secs" -v b="$alone" 'BEGIN{exit !(a < b)}'; then alone=$secs; fi
  start=$(date +%s.%N)
  pids=()
  for ((c = 1; c <= cores; c++)); do
    (cd "$multi/c$c" && ZIRTA_THREADS=1 "$exe" input.txt >/dev/null) &
    pids+=($!)
  done
  wait "${pids[@]}"
  secs=$(echo "$(date +%s.%N) - $start" | bc -l)
  if [ -z "$together" ] || awk -v a="$secs" -v b="$together" 'BEGIN{exit !(a < b)}'; then together=$secs; fi
done
awk -v a="$one" -v b="$all" -v c="$cores" -v same="$same" -v kb="$all_kb" -v points="$points" \
    -v ac="$one_cpu" -v bc="$all_cpu" -v sp="$split" -v spc="$split_cpu" -v r="$multi_repeats" -v pairs="$pairs" \
    -v alone="$alone" -v together="$together" 'BEGIN {
  printf "16-point run of varied sites, best of %d, 1 worker:   %.2f s (processor %.2f s)\n", r, a, ac
  printf "16-point run, default (%d cores): %.2f s (%.1f times faster; processor %.2f s)", c, b, \
    (b > 0 ? a / b : 0), bc
  if (kb > 0) printf ", peak memory %.0f MB", kb / 1024
  printf "\n16-point runs alternated, 1 worker then default: times faster in each pair:%s", pairs
  printf "\n16-point tables and carry-over identical: %s\n", same
  n = split(points, t, " ")
  sum = 0; lo = t[1]; hi = t[1]
  for (i = 1; i <= n; i++) { sum += t[i]; if (t[i] < lo) lo = t[i]; if (t[i] > hi) hi = t[i] }
  bound = sum / c; if (hi > bound) bound = hi
  printf "16 points alone: %.2f-%.2f s, sum %.2f s; bound on %d cores: %.2f s (%.1f times faster)", lo, hi, sum, c, \
    bound, (bound > 0 ? sum / bound : 0)
  if (b > 0) printf "; the default run reaches %.0f %% of it", 100 * bound / b
  printf "\n16 points as 16 one-site processes, %d at a time: %.2f s (processor %.2f s, %.1f times as fast as " \
    "the points one after another)", c, sp, spc, \
    (sp > 0 ? sum / sp : 0)
  if (b > 0) printf "; the default run takes %.0f %% of its time", 100 * b / sp
  m = (together > 0 ? c * alone / together : 0)
  printf "\nthe machine: %d copies of the run of the first point at once %.2f s, one alone %.2f s (best of %d each): " \
    "all cores do %.1f times the work of one", c, together, alone, r, m
  if (m > 0 && b > 0) printf "; the default run, %.1f times faster, reaches %.0f %% of it", a / b, 100 * (a / b) / m
  printf "\n"
}'
