#!/usr/bin/env bash
# What FIRTH=Y and CI=PROFILE add to a whole logit run on clean data: the
# generated 1,000,000-row file of driver_compare.sh (ID, 10 covariates,
# choice; 11 coefficients with the intercept). Four program files are run
# in turn, RUNS times each (default 5), as whole processes under
# /usr/bin/time: plain, FIRTH=Y, STATS=Y, and STATS=Y with CI=PROFILE. Prints
# the median wall and user+sys times of each, and what each statement adds
# in runs of the plain program: FIRTH=Y against plain, CI=PROFILE against
# STATS=Y (the profile block is part of the statistics section). Then the
# CPU time of the phases alone (driver_remedies_phase): Firth's estimates
# without the limits, the whole Firth section, the profile limits; and the
# wall time of the estimates, of the section and of the limits in fits of
# the ordinary estimation.
# bench/driver_remedies_check.R gives R's numbers of the Firth section on
# such a file (checked by hand: all 55 agree on 100,000 rows).
#   bash bench/driver_remedies.sh [BUILD_DIR] [RUNS] [ROWS]   (default: build 5 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=${1:-build}
runs=${2:-5}
rows=${3:-1000000}
cmake --build "$build" --target logit driver_make_data driver_remedies_phase -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build"/bench/driver_make_data "$work/big.dat" "$rows"
big_program "$rows" > "$work/plain.prg"
{ big_program "$rows"; echo 'FIRTH=Y;'; } > "$work/firth.prg"
{ big_program "$rows"; echo 'STATS=Y;'; } > "$work/stats.prg"
{ big_program "$rows"; echo 'STATS=Y;'; echo 'CI=PROFILE;'; } > "$work/profile.prg"
sync
logit="$(cd "$build" && pwd)/logit"
for ((r = 1; r <= runs; r++)); do
  for name in plain firth stats profile; do
    (cd "$work" && /usr/bin/time -f "$name %e %U %S" -a -o times.txt "$logit" "$name.prg" > /dev/null 2>&1)
  done
done
awk '
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " ($3 + $4) }
  END {
    printf "%-8s %16s %20s\n", "run", "median wall (s)", "median user+sys (s)"
    split("plain firth stats profile", names, " ")
    for (i = 1; i <= 4; i++) { n = names[i]; w[n] = median(wall[n]); c[n] = median(cpu[n])
      printf "%-8s %16.2f %20.2f\n", n, w[n], c[n] }
    printf "FIRTH=Y adds %.2f runs (wall), %.2f runs (user+sys)\n", (w["firth"] - w["plain"]) / w["plain"],
           (c["firth"] - c["plain"]) / c["plain"]
    printf "CI=PROFILE adds %.2f runs (wall), %.2f runs (user+sys)\n", (w["profile"] - w["stats"]) / w["plain"],
           (c["profile"] - c["stats"]) / c["plain"]
  }' "$work/times.txt"
(cd "$work" && "$(dirname "$logit")/bench/driver_remedies_phase" big.dat "$rows" | tail -4)
