#!/usr/bin/env bash
# The information pass (sums_gradient_information: the gradient and the
# packed information matrix) against OpenBLAS's dsyrk on the same matrix, as
# whole processes of bench/sums_information, in pairs.
#
#   bash bench/sums_information.sh [--pairs N] [BUILD_DIR]     (default: build)
#
# Sizes 100,000 x 200 and 20,000 x 500 (rows x coefficients). Each process
# builds its matrix and prints the seconds of one pass (best of three rounds
# of at least 0.2 s each). Each of the N rounds (default 7) runs the pairs
# sums/dsyrk on one thread (sums_information sums ROWS COEFFS 1, OPENBLAS_NUM_THREADS=1) and on
# two, and the AVX2 and portable kernels against the widest kernel the CPU
# has (AVX-512 where there is one), the order
# within a pair alternating from round to round; the ratios are taken within
# each pair and their medians printed with the median times. Goal: the pass
# within 1.5 x dsyrk's time.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
pairs_and_build 7 "$@"
cmake --build "$build" --target sums_information -j2 >/dev/null
bench=$(cd "$build" && pwd)/bench/sums_information
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# compare LABEL "A COMMAND" "B COMMAND": N pairs, the order alternating.
compare() {
  local label=$1 first=$2 second=$3
  : > "$work/pairs"
  for ((r = 1; r <= pairs; r++)); do
    if [ $((r % 2)) -eq 1 ]; then a=$(eval "$first"); b=$(eval "$second"); else b=$(eval "$second"); a=$(eval "$first"); fi
    echo "$a $b" >> "$work/pairs"
  done
  printf "%-34s %10.4f %10.4f %8.2f\n" "$label" "$(cut -d' ' -f1 "$work/pairs" | median)" \
    "$(cut -d' ' -f2 "$work/pairs" | median)" "$(awk '{print $1 / $2}' "$work/pairs" | median)"
}

printf "%-34s %10s %10s %8s\n" "rows x coefficients, threads" "A (s)" "B (s)" "A / B"
for size in "100000 200" "20000 500"; do
  for threads in 1 2; do
    compare "${size/ / x }, $threads: sums / dsyrk" "$bench sums $size $threads" \
      "OPENBLAS_NUM_THREADS=$threads $bench dsyrk $size"
  done
  for kernel in avx2 portable; do
    compare "${size/ / x }, 1: $kernel / sums" "$bench $kernel $size" "$bench sums $size 1"
  done
done
