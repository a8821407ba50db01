#!/usr/bin/env bash
# The whole logit run on the generated data file against `wc -w` on the same
# file and against an older build of the program, in one run.
#
#   bash bench/data_threads.sh [--large] [--rounds N] [--baseline LOGIT]
#                              [--memory warm|cold] [BUILD_DIR]
#
# For 1,000,000 rows (and 10,000,000 with --large: an 850 MB file and about
# 1.3 GB of memory, never run by CI) it writes the data file of
# bench/driver_make_data (ID, 10 covariates, choice: 12 columns) and its
# program file (intercept and the 10 covariates), and times as whole
# processes, the file in the page cache (one untimed run of each first):
#   logit    - this build, with the data file read and the sums made on two
#              threads where the machine has two;
#   logit-1  - this build with LOGIT_THREADS=1 (one thread throughout);
#   older    - the program given by --baseline (skipped when not given);
#   wc       - `wc -w` on the same file, the yardstick.
# Each of the N rounds (default 9; 3 at 10,000,000 rows) runs every one of
# them once, in an order that turns from round to round, so that other work
# on the machine falls on all alike. The ratios are taken within each round
# and their medians printed: logit / wc and older / logit on wall time, and
# the same on user+sys time (10 ms steps), with logit's peak resident memory
# (GNU time's maximum resident set size) per row.
# --memory: the state of the machine's free memory before each timed run.
# On a virtual machine whose guest hands free memory back to the host (free
# page reporting, about 2 s after it is freed), the first touch of such
# memory costs a fault in the host for every page, so that a run's fresh
# pages cost several times as much as on a machine of its own; runs back to
# back (the default) mostly reuse the memory the run before freed. "warm"
# first touches and frees 160 bytes a row (dd), so that every run gets
# memory the host still backs; "cold" first waits 3 s, so that every run
# gets memory handed back. A single-threaded run can clear its pages on the
# idle second core; a run on both cores pays for them itself.
# Installs GNU time (Debian package time) when /usr/bin/time is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
large=0
rounds=""
baseline=""
memory=""
build=build
while [ $# -gt 0 ]; do
  case $1 in
    --large) large=1 ;;
    --rounds) rounds=$2; shift ;;
    --baseline) baseline=$(realpath "$2"); shift ;;
    --memory) memory=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null
cmake --build "$build" --target logit driver_make_data -j2 >/dev/null
logit=$(cd "$build" && pwd)/logit
make_data=$(cd "$build" && pwd)/bench/driver_make_data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# one NAME: a timed run of NAME in round $round, appended to $work/runs as
# "round name wall_s user+sys_s maxrss_kb minor_faults".
one() {
  local runs=$work/runs
  case $memory in
    warm) dd if=/dev/zero of=/dev/null bs=$((rows * 160)) count=1 status=none ;;
    cold) sleep 3 ;;
  esac
  case $1 in
    wc) timed_run "$runs" "$round wc" wc -w big.dat ;;
    logit) timed_run "$runs" "$round logit" "$logit" big.prg ;;
    logit-1) timed_run "$runs" "$round logit-1" env LOGIT_THREADS=1 "$logit" big.prg ;;
    older) timed_run "$runs" "$round older" "$baseline" big.prg ;;
  esac
}

names=(wc logit logit-1)
[ -n "$baseline" ] && names+=(older)
sizes=(1000000)
[ $large -eq 1 ] && sizes+=(10000000)
printf "%-9s %-8s %9s %9s %9s %9s %9s\n" rows run "wall (s)" "cpu (s)" "/ wc" "cpu / wc" "B/row"
for rows in "${sizes[@]}"; do
  n=${rounds:-$([ "$rows" -ge 10000000 ] && echo 3 || echo 9)}
  cd "$work"
  rm -f runs big.*
  "$make_data" big.dat "$rows"
  big_program "$rows" > big.prg
  sync
  round=0
  for name in "${names[@]}"; do one "$name"; done
  : > runs
  for ((round = 1; round <= n; round++)); do
    k=${#names[@]}
    for ((i = 0; i < k; i++)); do one "${names[$(((i + round) % k))]}"; done
  done
  cd - >/dev/null
  awk -v rows="$rows" -v names="${names[*]}" "$awk_median"'
    { wall[$2, $1] = $3; cpu[$2, $1] = $4; rss[$2, $1] = $5; if ($1 > m) m = $1 }
    END {
      k = split(names, list, " ")
      for (p = 1; p <= k; p++) {
        name = list[p]
        for (r = 1; r <= m; r++) {
          w[r] = wall[name, r]; c[r] = cpu[name, r]; q[r] = w[r] / wall["wc", r]
          cq[r] = cpu["wc", r] > 0 ? c[r] / cpu["wc", r] : 0; b[r] = rss[name, r] * 1024 / rows
        }
        printf "%-9s %-8s %9.3f %9.2f %9.2f %9.2f %9.1f\n", rows, name, median(w, m), median(c, m), median(q, m), median(cq, m), median(b, m)
      }
      if (("older", 1) in wall) {
        for (r = 1; r <= m; r++) {
          s[r] = wall["older", r] / wall["logit", r]; sc[r] = cpu["logit", r] > 0 ? cpu["older", r] / cpu["logit", r] : 0
        }
        printf "%-9s older / logit: wall %.2f, cpu %.2f (medians of the rounds)\n", rows, median(s, m), median(sc, m)
      }
    }' "$work/runs"
done
