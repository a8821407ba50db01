#!/usr/bin/env bash
# What the inference statements add to a whole logit run on the generated
# 1,000,000-row file (ID, 10 covariates, choice: 12 columns): robust
# standard errors (SE=ROBUST), clustered ones (SE=CLUSTER(1): by the ID, a
# million groups, the most the sorting of the groups can cost), the
# covariance matrix (VCOV=Y) with linear combinations (LINCOM) and a level
# (LEVEL=90), and the marginal effects (MARGINS=Y) without and with AT at
# three values of a covariate (AT costs its passes over the rows: compare
# the at row with the margins row). Each program runs RUNS times
# (default 3), alternately, under /usr/bin/time; the fastest wall and
# user+sys times are printed with their difference from the plain run (no
# added statement) and from the run with STATS=Y alone (the converged point
# and the statistics section, which the other rows also make).
#   bash bench/infer.sh [BUILD_DIR] [RUNS]   (default: build 3)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=${1:-build}
runs=${2:-3}
cmake --build "$build" --target logit driver_make_data -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build"/bench/driver_make_data "$work/big.dat" 1000000
big_program 1000000 > "$work/plain.prg"
{ big_program 1000000; printf 'STATS=Y;\n'; } > "$work/stats.prg"
{ big_program 1000000; printf 'STATS=Y;\nSE=ROBUST;\n'; } > "$work/robust.prg"
{ big_program 1000000; printf 'STATS=Y;\nSE=CLUSTER(1);\n'; } > "$work/cluster.prg"
{ big_program 1000000; printf 'STATS=Y;\nMARGINS=Y;\n'; } > "$work/margins.prg"
{ big_program 1000000; printf 'STATS=Y;\nMARGINS=Y;\nAT=2(-1,0,1);\n'; } > "$work/at.prg"
{ big_program 1000000; printf 'STATS=Y;\nLEVEL=90;\nVCOV=Y;\nLINCOM=2 + 3;\nLINCOM=4 - 0.5*5;\n'; } > "$work/vcov.prg"
sync
logit="$(cd "$build" && pwd)/logit"
for ((r = 1; r <= runs; r++)); do
  for name in plain stats robust cluster vcov margins at; do
    (cd "$work" && /usr/bin/time -f "$name %e %U %S %M" -a -o times.txt "$logit" "$name.prg" > /dev/null)
  done
done
awk '
  { wall = $2; cpu = $3 + $4
    if (!($1 in best_wall) || wall < best_wall[$1]) best_wall[$1] = wall
    if (!($1 in best_cpu) || cpu < best_cpu[$1]) best_cpu[$1] = cpu
    if ($5 > rss[$1]) rss[$1] = $5 }
  END {
    printf "%-7s %9s %13s %13s %16s %16s\n", "run", "wall (s)", "user+sys (s)", "max RSS (MB)", "wall - plain", "wall - stats"
    split("plain stats robust cluster vcov margins at", order, " ")
    for (i = 1; i <= 7; i++) { n = order[i]
      printf "%-7s %9.2f %13.2f %13.1f %10.2f (%.2f) %10.2f (%.2f)\n", n, best_wall[n], best_cpu[n], rss[n] / 1024,
             best_wall[n] - best_wall["plain"], (best_wall[n] - best_wall["plain"]) / best_wall["plain"],
             best_wall[n] - best_wall["stats"], (best_wall[n] - best_wall["stats"]) / best_wall["plain"] }
  }' "$work/times.txt"
grep -A4 "^Coefficients" "$work/big.out" | tail -2
