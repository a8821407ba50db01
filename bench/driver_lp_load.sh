#!/usr/bin/env bash
# What the exact check of separation and the load of its solver cost, as
# whole processes in pairs.
#
#   bash bench/driver_lp_load.sh [--pairs N] [--before LOGIT] [--small] [BUILD_DIR]
#
# 1. Process start: batches of 20 runs of `logit --version`, of `logit` on
#    the grades example (32 rows: the check is made, and the fit's own proof
#    settles it) and on a 10-row completely separated file (the solver is
#    loaded and solves); with --before, each batch is paired with the same
#    batch of another build's program (say one of main) and the ratio
#    after/before printed. Milliseconds per process: wall, and user+sys of
#    the batch over 20.
# 2. The check on clean data: files of bench/driver_make_data at 1,000,000
#    rows x 12 columns (ID, 10 covariates, choice), 100,000 x 12, 100,000
#    rows x 200 coefficients (199 covariates) and 20,000 x 500 (499), run by
#    bench/driver_lp_load_main with the check made never, as usual (up to
#    100,000 rows always, above that on a sign of separation) and always;
#    ratios usual / never and always / never of wall and CPU time. Goal: the
#    check, its solver's load included, within 5% (ratios <= 1.05) on every
#    shape. --small: the 100,000 x 12 shape only. Where perf is installed,
#    also the share of one run's CPU samples (always) in the check's own
#    functions and the solver's libraries: a measure that other work on the
#    machine does not blur as it blurs the ratios of whole runs.
#
# Each of the N rounds (default 5) runs every variant once, the order
# rotating from round to round; ratios are taken within a round and their
# medians printed with the median times. Needs about 400 MB in the
# temporary folder and a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
pairs=5
before=""
small=0
build=build
while [ $# -gt 0 ]; do
  case $1 in
    --pairs) pairs=$2; shift ;;
    --before) before=$(realpath "$2"); shift ;;
    --small) small=1 ;;
    *) build=$1 ;;
  esac
  shift
done
cmake --build "$build" --target logit driver_make_data driver_lp_load_main -j2 >/dev/null
logit=$(cd "$build" && pwd)/logit
hooked=$(cd "$build" && pwd)/bench/driver_lp_load_main
make_data=$(cd "$build" && pwd)/bench/driver_make_data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# children_cpu: the user+sys seconds of the finished children of the shell
# that calls it (times, run there: not in a command substitution).
children_cpu() {
  times > "$work/times"
  awk 'NR == 2 {
    n = split($0, f, " "); s = 0
    for (i = 1; i <= n; i++) { split(f[i], t, "m"); sub("s", "", t[2]); s += t[1] * 60 + t[2] }
    print s }' "$work/times"
}

# timed COUNT COMMAND...: runs COMMAND COUNT times in the current folder;
# prints "wall_ms cpu_ms" per run. Called in a command substitution, whose
# shell is the parent of the runs.
timed() {
  local count=$1; shift
  local start=$EPOCHREALTIME cpu0 cpu1 stop
  children_cpu > "$work/cpu0"
  for ((i = 0; i < count; i++)); do "$@" >/dev/null 2>&1 || true; done
  stop=$EPOCHREALTIME
  children_cpu > "$work/cpu1"
  read -r cpu0 < "$work/cpu0"
  read -r cpu1 < "$work/cpu1"
  awk -v a="$start" -v b="$stop" -v c="$cpu0" -v d="$cpu1" -v n="$count" \
    'BEGIN {printf "%.3f %.3f\n", 1000 * (b - a) / n, 1000 * (d - c) / n}'
}

# compare LABEL COUNT UNIT "A COMMAND" "B COMMAND": N rounds, the order
# alternating; median wall and CPU of each (in ms / UNIT) and of the ratios
# A / B.
compare() {
  local label=$1 count=$2 unit=$3 first=$4 second=$5 a b
  : > "$work/pairs"
  for ((r = 1; r <= pairs; r++)); do
    if [ $((r % 2)) -eq 1 ]; then a=$(eval "timed $count $first"); b=$(eval "timed $count $second")
    else b=$(eval "timed $count $second"); a=$(eval "timed $count $first"); fi
    echo "$a $b" | awk -v u="$unit" '{print $1 / u, $2 / u, $3 / u, $4 / u}' >> "$work/pairs"
  done
  printf "%-34s %9.3f %9.3f %7.3f %9.3f %9.3f %7.3f\n" "$label" \
    "$(cut -d' ' -f1 "$work/pairs" | median)" "$(cut -d' ' -f3 "$work/pairs" | median)" \
    "$(awk '{print $1 / $3}' "$work/pairs" | median)" \
    "$(cut -d' ' -f2 "$work/pairs" | median)" "$(cut -d' ' -f4 "$work/pairs" | median)" \
    "$(awk '{print ($4 > 0 ? $2 / $4 : 0)}' "$work/pairs" | median)"
}

# The tiny files: the grades example, and ten rows whose choice is 1
# exactly where x > 5.
mkdir "$work/tiny"
cp examples/grades/grades.prg examples/grades/grades.dat "$work/tiny/"
for x in 1 2 3 4 5 6 7 8 9 10; do echo "$x $x $((x > 5 ? 1 : 0))"; done > "$work/tiny/complete.dat"
printf 'DAT=complete.dat;\nOUT=complete.out;\nSAV=complete.sav;\nNRO=10;\nNCO=3;\nID=1;\nCOV=2;\nCH=3;\n' \
  > "$work/tiny/complete.prg"

echo "1. Process start, ms per process (A: this build's logit; B: ${before:-the same})"
printf "%-34s %9s %9s %7s %9s %9s %7s\n" "run" "A wall" "B wall" "A / B" "A cpu" "B cpu" "A / B"
other=${before:-$logit}
(
  cd "$work/tiny"
  compare "logit --version" 20 1 "'$logit' --version" "'$other' --version"
  compare "logit grades.prg (32 rows)" 20 1 "'$logit' grades.prg" "'$other' grades.prg"
  compare "logit complete.prg (separated)" 20 1 "'$logit' complete.prg" "'$other' complete.prg"
)

# program COVARIATES ROWS: the program file of data.dat (ID, the
# covariates, the choice) with an intercept.
program() {
  printf 'DAT=data.dat;\nOUT=data.out;\nSAV=data.sav;\nNRO=%d;\nNCO=%d;\nID=1;\nCOV=%s;\nCH=%d;\nINT=Y;\n' \
    "$2" $(($1 + 2)) "$(seq -s, 2 $(($1 + 1)))" $(($1 + 2))
}

echo
echo "2. The check on clean data, whole runs (A: check as usual or always; B: never)"
printf "%-34s %9s %9s %7s %9s %9s %7s\n" "rows x coefficients, A" "A wall s" "B wall s" "A / B" "A cpu s" "B cpu s" "A / B"
shapes=("100000 10" "1000000 10" "100000 199" "20000 499")
[ $small -eq 1 ] && shapes=("100000 10")
for shape in "${shapes[@]}"; do
  read -r rows covariates <<< "$shape"
  (
    cd "$work"
    rm -f data.*
    "$make_data" data.dat "$rows" "$covariates"
    program "$covariates" "$rows" > data.prg
    sync
    "$hooked" never data.prg >/dev/null 2>&1  # the file into the page cache
    for mode in usual always; do
      compare "$rows x $((covariates + 1)), $mode" 1 1000 "'$hooked' $mode data.prg" "'$hooked' never data.prg"
    done
    if command -v perf >/dev/null; then
      perf record -q -F 2000 -o perf.data "$hooked" always data.prg >/dev/null 2>&1
      perf report -i perf.data --no-children --sort dso,symbol 2>/dev/null |
        awk '/%/ && /fit_check_separation|separation_excluded|certificate_circles|separation_detect|lp_solver|DirectionProgram|libClp|libCoinUtils|openblas/ {
               sub("%", "", $1); s += $1 }
             END {printf "%-34s %9.2f%%\n", "  check in CPU samples (always)", s}'
    fi
  )
done
