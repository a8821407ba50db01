#!/usr/bin/env bash
# What MARGINS=Y, one TEST and PREDICT add to a whole logit run on a data
# file read as a table: the generated 1,000,000-row file of
# driver_compare.sh written as a CSV with a header, its tenth covariate a
# category of three text levels, and a model with a product and a square
# (COV=x1*x2,x2^2,x3,...,x9,grp; so the marginal effects take the row by row
# path through products and levels). The prediction file covers the same
# rows read again. Paired whole runs, medians of ROUNDS (default 5): wall
# and user+sys of the plain run and of each statement alone, and the ratio
# of each statement's added user+sys to the plain run's (MARGINS) or to one
# fit (TEST: the plain run minus the reading) or to the reading (PREDICT).
#   bash bench/course_table.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=${1:-build}
rounds=${2:-5}
cmake --build "$build" --target logit driver_make_data -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build"/bench/driver_make_data "$work/made.dat" 1000000
awk 'BEGIN { print "id,x1,x2,x3,x4,x5,x6,x7,x8,x9,grp,y" }
     { g = ($11 < -0.5) ? "low" : ($11 < 0.5) ? "mid" : "high";
       printf "%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, g, $12 }' \
  "$work/made.dat" > "$work/big.csv"
rm "$work/made.dat"
base='DAT=big.csv;\nOUT=big.out;\nSAV=big.sav;\nHEADER=Y;\nID=id;\nCOV=x1*x2,x2^2,x3,x4,x5,x6,x7,x8,x9,grp;\nCAT=grp;\nCH=y;\n'
printf "$base" > "$work/plain.prg"
printf "${base}MARGINS=Y;\n" > "$work/margins.prg"
printf "${base}TEST=x2;\n" > "$work/test.prg"
printf "${base}PREDICT=big.csv,big-pred.csv;\n" > "$work/predict.prg"
logit="$(cd "$build" && pwd)/logit"
for name in plain margins test predict; do : > "$work/$name.times"; done
for ((r = 0; r < rounds; r++)); do
  for name in plain margins test predict; do
    (cd "$work" && /usr/bin/time -f "%e %U %S" -a -o "$name.times" "$logit" "$name.prg" > /dev/null 2>&1)
  done
done
for name in plain margins test predict; do
  wall=$(awk '{ print $1 }' "$work/$name.times" | median)
  cpu=$(awk '{ print $2 + $3 }' "$work/$name.times" | median)
  echo "$name: wall $wall s, user+sys $cpu s"
  eval "cpu_$name=$cpu"
done
awk -v p="$cpu_plain" -v m="$cpu_margins" -v t="$cpu_test" -v q="$cpu_predict" 'BEGIN {
  printf "MARGINS adds %.1f%% of the plain run\n", 100 * (m - p) / p;
  printf "TEST adds %.2f plain runs (a refit is less: the plain run includes the reading)\n", (t - p) / p;
  printf "PREDICT adds %.2f plain runs (reading the rows again is most of it)\n", (q - p) / p }'
