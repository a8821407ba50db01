#!/usr/bin/env bash
# Wide data: the whole logit run against scikit-learn's unpenalised
# LogisticRegression (Newton-Cholesky, on NumPy's BLAS, OpenBLAS where it is
# installed) reading the same file with pandas, as whole processes, in pairs
# with the order alternating; medians of the wall and user+sys times and of
# the ratios within pairs. Shapes 100,000 x 200 and 20,000 x 500 (rows x
# covariates, plus ID and choice columns). Goal: logit at least 3 x faster.
#   bash bench/wide_compare.sh [--pairs N] [BUILD_DIR]    (default 5 pairs, build)
# Installs the peer from Debian packages when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
pairs_and_build 5 "$@"
cmake --build "$build" --target logit -j2 >/dev/null
if ! /usr/bin/python3 -c "import sklearn, pandas" 2>/dev/null; then
  apt-get install -y python3-sklearn python3-pandas >/dev/null
fi
logit=$(cd "$build" && pwd)/logit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make ROWS COVS: wide.dat (ID, COVS normal covariates, choice drawn from a
# logit with small coefficients, so that the data are far from separated),
# wide.prg and peer.py.
make() {
  local rows=$1 covs=$2
  /usr/bin/python3 - "$rows" "$covs" "$work/wide.dat" <<'PY'
import sys
import numpy as np
rows, covs, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rng = np.random.default_rng(20261214)
Z = rng.standard_normal((rows, covs))
beta = rng.normal(0.0, 1.0 / np.sqrt(covs), covs)
y = (rng.random(rows) < 1.0 / (1.0 + np.exp(-(0.3 + Z @ beta)))).astype(int)
data = np.column_stack([np.arange(1, rows + 1), Z, y])
np.savetxt(path, data, fmt=["%d"] + ["%.6f"] * covs + ["%d"], delimiter=" ")
PY
  local cov
  cov=$(seq -s, 2 $((covs + 1)))
  printf 'DAT=wide.dat;\nOUT=wide.out;\nSAV=wide.sav;\nNRO=%d;\nNCO=%d;\nID=1;\nCOV=%s;\nCH=%d;\nINT=Y;\n' \
    "$rows" $((covs + 2)) "$cov" $((covs + 2)) > "$work/wide.prg"
  cat > "$work/peer.py" <<PY
import pandas as pd
from sklearn.linear_model import LogisticRegression
d = pd.read_csv("wide.dat", sep=" ", header=None, engine="c")
X, y = d.iloc[:, 1:$((covs + 1))].to_numpy(), d.iloc[:, $((covs + 1))].to_numpy()
fit = LogisticRegression(penalty=None, solver="newton-cholesky", tol=1e-8, max_iter=100).fit(X, y)
print(fit.intercept_, fit.coef_[0][:3], fit.n_iter_)
PY
}

run() {  # name command...: appends "wall user+sys" to work/name.times
  local name=$1; shift
  (cd "$work" && /usr/bin/time -f "%e %U %S" -o "$work/one.time" "$@" > /dev/null 2>&1)
  awk '{print $1, $2 + $3}' "$work/one.time" >> "$work/$name.times"
}
for shape in "100000 200" "20000 500"; do
  set -- $shape
  make "$1" "$2"
  sync
  : > "$work/logit.times"; : > "$work/peer.times"
  for ((r = 1; r <= pairs; r++)); do
    if ((r % 2)); then run logit "$logit" wide.prg; run peer /usr/bin/python3 peer.py
    else run peer /usr/bin/python3 peer.py; run logit "$logit" wide.prg; fi
  done
  lw=$(awk '{print $1}' "$work/logit.times" | median); lc=$(awk '{print $2}' "$work/logit.times" | median)
  pw=$(awk '{print $1}' "$work/peer.times" | median); pc=$(awk '{print $2}' "$work/peer.times" | median)
  rw=$(paste "$work/peer.times" "$work/logit.times" | awk '{print $1 / $3}' | median)
  rc=$(paste "$work/peer.times" "$work/logit.times" | awk '{print $2 / $4}' | median)
  echo "$1 x $2: logit wall $lw s, user+sys $lc s; scikit-learn wall $pw s, user+sys $pc s;" \
       "scikit-learn / logit: wall $rw, user+sys $rc (goal >= 3)"
done
