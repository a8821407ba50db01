#!/usr/bin/env bash
# Whole-process speed of the logit program and of the data file reader,
# against `wc -w` on the same file, in one run.
#
#   bash bench/speed.sh [--large] [--pairs N] [BUILD_DIR]     (default: build)
#
# For 100,000 and 1,000,000 rows (and 10,000,000 with --large: an 850 MB
# file and about 2 GB of memory, never run by CI) it generates the data file
# of bench/driver_make_data (ID, 10 covariates, choice: 12 columns, about
# 84 bytes a line) and times, as whole processes:
#   logit  - `logit` on a program file for that data file (intercept and the
#            10 covariates), from start to the save file;
#   load   - `textio_load --once`: a fresh NRO x 12 matrix filled by
#            READM_DOUBLE and released, so that the first touch of the fresh
#            memory counts as it does in any program;
#   wc     - `wc -w` on the same file, the yardstick.
# The file sits in the page cache (one untimed run of each first). Each of
# the N rounds (default 7; 3 at 10,000,000 rows) runs one pair wc/logit and
# one pair wc/load, the order within a pair alternating from round to round;
# the ratios are taken within each pair, and the medians over the rounds are
# printed: wall times and their ratio to wc ("best": the shortest program
# time over the shortest wc time), user+sys times (10 ms steps) and their
# ratio (a check on a machine that other work slows down), peak resident
# memory (MiB, /usr/bin/time's maximum resident set size) and minor page
# faults.
# Goals at 1,000,000 rows: logit <= 2.5 x wc, load <= 1.5 x wc, logit's peak
# memory not above 213 MiB; at 10,000,000 rows logit's ratio no worse.
# Installs GNU time (Debian package time) when /usr/bin/time is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
large=0
pairs=""
build=build
while [ $# -gt 0 ]; do
  case $1 in
    --large) large=1 ;;
    --pairs) pairs=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null  # GNU time, for the peak memory
cmake --build "$build" --target logit textio_load driver_make_data -j2 >/dev/null
logit=$(cd "$build" && pwd)/logit
load=$(cd "$build" && pwd)/bench/textio_load
make_data=$(cd "$build" && pwd)/bench/driver_make_data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME COMMAND...: one timed whole process; appends
# "name wall_s user+sys_s maxrss_kb minor_faults" to $work/runs.
run() {
  local name=$1; shift
  timed_run "$work/runs" "$name" "$@"
}

# pair ROUND NAME COMMAND...: wc and the program, the order alternating.
pair() {
  local round=$1 name=$2; shift 2
  if [ $((round % 2)) -eq 1 ]; then
    run "wc_$name" wc -w big.dat
    run "$name" "$@"
  else
    run "$name" "$@"
    run "wc_$name" wc -w big.dat
  fi
}

sizes=(100000 1000000)
[ $large -eq 1 ] && sizes+=(10000000)
printf "%-9s %6s %9s %9s %7s %7s %9s %9s %7s %9s %8s\n" rows run "wall (s)" "wc (s)" "x wc" "best" "cpu (s)" "wc cpu" "x wc" "peak MiB" faults
for rows in "${sizes[@]}"; do
  rounds=${pairs:-$([ "$rows" -ge 10000000 ] && echo 3 || echo 7)}
  (
    cd "$work"
    rm -f runs big.*
    "$make_data" big.dat "$rows"
    big_program "$rows" > big.prg
    sync  # no write-back of the fresh file during the timed runs
    wc -w big.dat >/dev/null; "$logit" big.prg >/dev/null; "$load" --once big.dat "$rows" 12 >/dev/null
    : > runs
    for ((r = 1; r <= rounds; r++)); do
      pair "$r" logit "$logit" big.prg
      pair "$r" load "$load" --once big.dat "$rows" 12
    done
  )
  awk -v rows="$rows" "$awk_median"'
    function least(list, n,   i, v) {
      v = list[1]
      for (i = 2; i <= n; i++) if (list[i] < v) v = list[i]
      return v
    }
    { n[$1]++; wall[$1, n[$1]] = $2; cpu[$1, n[$1]] = $3; rss[$1, n[$1]] = $4; pf[$1, n[$1]] = $5 }
    END {
      split("logit load", names, " ")
      for (k = 1; k <= 2; k++) {
        p = names[k]; m = n[p]
        for (i = 1; i <= m; i++) {
          w[i] = wall[p, i]; wc[i] = wall["wc_" p, i]; q[i] = wall[p, i] / wall["wc_" p, i]
          c[i] = cpu[p, i]; cw[i] = cpu["wc_" p, i]; cq[i] = cw[i] > 0 ? c[i] / cw[i] : 0
          r[i] = rss[p, i] / 1024; f[i] = pf[p, i]
        }
        printf "%-9s %6s %9.3f %9.3f %7.2f %7.2f %9.2f %9.2f %7.2f %9.1f %8d\n", rows, p, median(w, m), median(wc, m), median(q, m),
               least(w, m) / least(wc, m), median(c, m), median(cw, m), median(cq, m), median(r, m), median(f, m)
      }
    }' "$work/runs"
done
