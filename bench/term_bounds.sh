#!/usr/bin/env bash
# Models too large to be made stop before their design matrix is: on a
# generated table of ROWS rows (default 100,000) with 33 number columns and
# three categories of 30 levels, the logit run of a 33-part product
# (x1*...*x33: 8,589,934,591 terms), a 16-part product of distinct columns
# (65,535 terms; its design would take ROWS x 65,536 doubles, 52 GB at
# 100,000 rows), three crossed categories (24,390 regressors) and, for the
# scale of the times, the plain model of x1..x5. Prints per run the wall
# time, user+sys time, peak memory, exit status and the run's last screen
# line (the stop's message): a stop costs what reading the table costs.
#   bash bench/term_bounds.sh [BUILD_DIR] [ROWS]   (default: build 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rows=${2:-100000}
cmake --build "$build" --target logit -j2 >/dev/null
logit="$(cd "$build" && pwd)/logit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v rows="$rows" 'BEGIN {
  srand(1)
  printf "id"; for (j = 1; j <= 33; j++) printf ",x%d", j; print ",a,b,c,y"
  for (i = 1; i <= rows; i++) {
    printf "%d", i
    for (j = 1; j <= 33; j++) printf ",%d", int(rand() * 10)
    printf ",L%d,L%d,L%d,%d\n", int(rand() * 30), int(rand() * 30), int(rand() * 30), rand() < 0.5
  }
}' > "$work/t.csv"
star() { local text=x1; for ((j = 2; j <= $1; j++)); do text+="*x$j"; done; echo "$text"; }
run() {
  local name=$1 cov=$2
  printf 'DAT=t.csv;\nOUT=t.out;\nSAV=t.sav;\nHEADER=Y;\nID=id;\nCOV=%s;\nCAT=a,b,c;\nCH=y;\n' "$cov" > "$work/$name.prg"
  local status=0
  (cd "$work" && /usr/bin/time -f "%e %U %S %M" -o "$name.time" "$logit" "$name.prg" > "$name.screen") || status=$?
  read -r wall user sys rss < <(tail -n 1 "$work/$name.time")
  printf '%-10s wall %6.2f s  cpu %6.2f s  peak %7d KB  status %d  %s\n' "$name" "$wall" \
    "$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')" "$rss" "$status" \
    "$(grep -v "^ *$" "$work/$name.screen" | tail -n 1 | cut -c1-100)"
}
echo "rows: $rows"
run plain x1,x2,x3,x4,x5
run star33 "$(star 33)"
run star16 "$(star 16)"
run crossed a:b:c
