#!/usr/bin/env bash
# What DIAG=FILE adds to a whole logit run on the generated 1,000,000-row
# file (ID, 10 covariates, choice: 12 columns): whole runs with and without
# the statement, alternately, RUNS times each (default 3) under
# /usr/bin/time, the fastest of each and the ratio; then diag_phase's CPU
# times of the parts (the computations apart from the file's text and
# writing, the DeLong limits apart) and the file's size.
#   bash bench/diag.sh [BUILD_DIR] [RUNS]   (default: build 3)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=${1:-build}
runs=${2:-3}
cmake --build "$build" --target logit driver_make_data diag_phase -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build"/bench/driver_make_data "$work/big.dat" 1000000
big_program 1000000 > "$work/plain.prg"
{ big_program 1000000; printf 'DIAG=big-diag.csv;\n'; } > "$work/diag.prg"
sync
logit="$(cd "$build" && pwd)/logit"
for ((r = 1; r <= runs; r++)); do
  for name in plain diag; do
    (cd "$work" && /usr/bin/time -f "$name %e %U %S %M" -a -o times.txt "$logit" "$name.prg" > /dev/null)
  done
done
awk '
  { wall = $2; cpu = $3 + $4
    if (!($1 in best_wall) || wall < best_wall[$1]) best_wall[$1] = wall
    if (!($1 in best_cpu) || cpu < best_cpu[$1]) best_cpu[$1] = cpu
    if ($5 > rss[$1]) rss[$1] = $5 }
  END {
    printf "%-6s %10s %14s %14s\n", "run", "wall (s)", "user+sys (s)", "max RSS (MB)"
    for (n in best_wall) printf "%-6s %10.2f %14.2f %14.1f\n", n, best_wall[n], best_cpu[n], rss[n] / 1024
    printf "diag / plain: wall %.3f, user+sys %.3f\n", best_wall["diag"] / best_wall["plain"], best_cpu["diag"] / best_cpu["plain"]
  }' "$work/times.txt"
echo "diagnostics file: $(wc -c < "$work/big-diag.csv") bytes"
(cd "$work" && "$(dirname "$logit")/bench/diag_phase" big.dat 1000000 | tail -3)
