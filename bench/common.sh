# Shell helpers shared by the benchmark scripts; sourced, not run.

# big_program ROWS: the program file for the generated data file big.dat of
# bench/driver_make_data (ID, 10 covariates, choice: 12 columns), fitting the
# choice on an intercept and the 10 covariates; report big.out, save big.sav.
big_program() {
  printf 'DAT=big.dat;\nOUT=big.out;\nSAV=big.sav;\nNRO=%d;\nNCO=12;\nID=1;\nCOV=2,3,4,5,6,7,8,9,10,11;\nCH=12;\nINT=Y;\n' "$1"
}

# timed_run FILE FIELDS COMMAND...: one whole process timed by GNU time;
# appends "FIELDS wall_s user+sys_s maxrss_kb minor_faults" to FILE.
timed_run() {
  local file=$1 fields=$2; shift 2
  local start=$EPOCHREALTIME
  /usr/bin/time -o "$file.time" -f "%U %S %M %R" "$@" >/dev/null
  local stop=$EPOCHREALTIME
  local user sys rss faults
  read -r user sys rss faults < "$file.time"
  echo "$fields $(awk -v a="$start" -v b="$stop" 'BEGIN {printf "%.4f", b - a}') $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') $rss $faults" >> "$file"
}

# The awk function median(list, n): the median of list[1..n].
awk_median='
    function median(list, n,   i, j, t, a) {
      for (i = 1; i <= n; i++) a[i] = list[i]
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }'

# pairs_and_build DEFAULT_PAIRS ARGS...: sets pairs (from "--pairs N", else
# DEFAULT_PAIRS) and build (the other argument, else "build").
pairs_and_build() {
  pairs=$1
  build=build
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --pairs) pairs=$2; shift ;;
      *) build=$1 ;;
    esac
    shift
  done
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{a[NR] = $1} END {print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
