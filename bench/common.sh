# Shell helpers shared by the benchmark scripts; sourced, not run.

# big_program ROWS: the program file for the generated data file big.dat of
# bench/driver_make_data (ID, 10 covariates, choice: 12 columns), fitting the
# choice on an intercept and the 10 covariates; report big.out, save big.sav.
big_program() {
  printf 'DAT=big.dat;\nOUT=big.out;\nSAV=big.sav;\nNRO=%d;\nNCO=12;\nID=1;\nCOV=2,3,4,5,6,7,8,9,10,11;\nCH=12;\nINT=Y;\n' "$1"
}
