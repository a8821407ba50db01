#!/usr/bin/env bash
# Times the whole logit run (program file to report and save file) on a
# generated 1,000,000-row data file (ID, 10 covariates, choice) against the
# same fit by statsmodels' Logit (pandas read_csv + Newton) and by R's glm
# (data.table::fread), each as a whole process under /usr/bin/time -v, one
# run each. Prints wall time, peak memory and the ratios.
#   bash bench/driver_compare.sh [BUILD_DIR]    (default: build)
# Installs the peers from Debian packages when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
build=${1:-build}
cmake --build "$build" --target logit driver_make_data -j2 >/dev/null
if ! /usr/bin/python3 -c "import statsmodels, pandas" 2>/dev/null || ! Rscript -e 'library(data.table)' >/dev/null 2>&1; then
  apt-get install -y python3-statsmodels python3-pandas r-base-core r-cran-data.table >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build"/bench/driver_make_data "$work/big.dat" 1000000
sync  # no write-back of the fresh file during the timed runs
big_program 1000000 > "$work/big.prg"
cat > "$work/peer.py" <<'PY'
import pandas as pd
import statsmodels.api as sm
d = pd.read_csv("big.dat", sep=" ", header=None)
X = sm.add_constant(d.iloc[:, 1:11])
fit = sm.Logit(d[11], X).fit(method="newton", disp=0)
print(fit.params.values, fit.llf)
PY
cat > "$work/peer.R" <<'R'
library(data.table)
d <- fread("big.dat", header = FALSE)
fit <- glm(V12 ~ ., data = d[, 2:12], family = binomial)
print(coef(fit)); print(logLik(fit))
R
measure() {  # name command...: prints "name wall_seconds max_rss_kb cpu_seconds"
  local name=$1; shift
  sync
  (cd "$work" && /usr/bin/time -v "$@" > "$work/$name.stdout" 2> "$work/$name.time")
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$work/$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
  cpu=$(awk -F': ' '/(User|System) time/ {s += $2} END {print s}' "$work/$name.time")
  echo "$name $wall $rss $cpu"
}
echo "data file: $(du -m "$work/big.dat" | cut -f1) MB"
results=$(
  measure logit "$PWD/$build/logit" big.prg
  measure statsmodels /usr/bin/python3 peer.py
  measure glm Rscript peer.R
)
echo "$results" | awk '
  { wall[$1] = $2; rss[$1] = $3; cpu[$1] = $4; order[NR] = $1 }
  END {
    printf "%-12s %10s %14s %12s\n", "run", "wall (s)", "user+sys (s)", "max RSS (MB)"
    for (i = 1; i <= NR; i++) printf "%-12s %10.2f %14.2f %12.1f\n", order[i], wall[order[i]], cpu[order[i]], rss[order[i]] / 1024
    printf "wall ratio  statsmodels / logit: %.2f    glm / logit: %.2f\n", wall["statsmodels"] / wall["logit"], wall["glm"] / wall["logit"]
    printf "cpu ratio   statsmodels / logit: %.2f    glm / logit: %.2f\n", cpu["statsmodels"] / cpu["logit"], cpu["glm"] / cpu["logit"]
  }'
grep -A14 "Estimation Result" "$work/big.out"
cat "$work/statsmodels.stdout"
