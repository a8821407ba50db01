// logit PROGRAM_FILE: one binary logit analysis. A first argument that is
// exactly "--help" or "--version" is an option; any other is the program
// file, handed to RUN_LOGIT as it stands, which makes and releases the
// records of the run.
#include <cstdio>
#include <cstring>

#include "driver/driver.h"

#ifndef LOGIT_VERSION
#error "LOGIT_VERSION (the project version) must be defined by the build"
#endif

namespace {

// The text that --help prints as it stands: it goes through fputs, not printf, so no format is
// applied and a "%" in it would be printed literally. The statement list here is what a user sees
// from --help, so a statement added to or changed in the program file's reader should be described
// here as well.
const char kUsage[] =
    "Usage: logit PROGRAM_FILE\n"
    "       logit --help | --version\n"
    "\n"
    "Runs one binary logit analysis: reads the statements of PROGRAM_FILE,\n"
    "loads the data file, fits the model by Newton-Raphson and writes the\n"
    "report to the output file and the predicted probabilities to the save\n"
    "file. Statements, one per line from the first line on, each ended by \";\":\n"
    "\n"
    "  DAT=path;        data file: NRO lines of NCO numbers, or a table (required)\n"
    "  OUT=path;        output file, the report; overwritten (required)\n"
    "  SAV=path;        save file, ID and probability per row (required)\n"
    "  NRO=n;           number of rows of the data file (required, but for a\n"
    "                   table: HEADER, NAMES, MISSING or terms in COV)\n"
    "  NCO=n;           number of columns of the data file (likewise)\n"
    "  ID=c;            column of the observation ID (required, but with HEADER\n"
    "                   or NAMES: the row's number)\n"
    "  COV=c1,c2,...;   covariate columns, in report order (required); terms:\n"
    "                   a:b product, a*b both and the product, a^2 a power\n"
    "  CH=c;            column of the choice, 1 = chosen (required)\n"
    "  INT=Y;           with intercept (the default); any other value: none\n"
    "  SEL=(c:v);       only rows whose column c holds v (default SEL=All;)\n"
    "  STATS=Y;         add a section of further statistics to the report\n"
    "  PLOT=path;       write charts of the fitted model to an SVG file\n"
    "  FIRTH=Y;         add Firth's penalised fit, finite also on separated data\n"
    "  CI=PROFILE;      add profile-likelihood limits to the statistics section\n"
    "  HEADER=Y;        the data file's first line names the columns; columns\n"
    "                   may then be named, NRO, NCO and ID left out\n"
    "  NAMES=a,b,...;   names of the columns of a file without a header line\n"
    "  MISSING=c,...;   further missing codes (empty, NA, N/A, ., NaN always);\n"
    "                   rows with one in a used column are left out; STOP: stop\n"
    "  CAT=col,col(r);  category columns, one 0/1 regressor per level but the\n"
    "                   reference (the first in sorted order, or r)\n"
    "  CH=col(level);   with names: the level of a text choice that counts as 1\n"
    "  CUT=c;           P > c predicts 1 (default 0.5); CUT=BEST; finds c\n"
    "  MARGINS=Y;       add a section of marginal effects on P to the report\n"
    "  AT=col;          with MARGINS=Y: the average marginal effects again with a\n"
    "  AT=col(v1,...);  category column set to each of its levels (or to the\n"
    "                   values listed: any covariate) in every row\n"
    "  TEST=c1,c2,...;  likelihood-ratio test of dropping covariates (or EACH);\n"
    "                   with names also a term (sex:age, age^2), a label as the\n"
    "                   report prints it (sex=male:age), or [age]: age's own\n"
    "                   regressors only, its products and powers kept\n"
    "  PREDICT=in,out;  predicted probabilities of the rows of file in, to out\n"
    "  DIAG=path;       residuals, leverage, Cook's distance and DFBETA per row to\n"
    "                   a CSV file, and a Diagnostics section (VIF, AUC limits)\n"
    "  VALIDATE=Y;      with PREDICT: a Validation section on the rows of file in,\n"
    "                   against their choices (AUC, Brier, calibration)\n"
    "  LEVEL=90;        the level of every limit after the estimation table\n"
    "                   (statistics, profile, Firth, margins, predictions,\n"
    "                   combinations, chart); a percentage in (50, 100), 95 default\n"
    "  VCOV=Y;          add the covariance and correlation matrices of the estimates\n"
    "  SE=ROBUST;       robust (sandwich, times n/(n-1)) standard errors in every\n"
    "                   section after the estimation table; LR tests, profile and\n"
    "                   Firth limits stay likelihood-based (SE=MODEL: the default)\n"
    "  SE=CLUSTER(col); standard errors clustered by the values of a column (number\n"
    "                   or name): the sandwich of the groups' score sums, times\n"
    "                   G/(G-1), in the same sections as SE=ROBUST\n"
    "  LINCOM=expr;     a linear combination of coefficients, [number*]label\n"
    "                   joined by \" + \" or \" - \" (e.g. age + sex=male:age), with\n"
    "                   its limits and odds ratio; a quoted label may hold + - *;\n"
    "                   column numbers (3, 3:4, 3^2) on a file without names\n"
    "  WEIGHT=col;      frequency weights: a row counts as w identical rows (w a\n"
    "                   whole number, 0 or more; rows of weight 0 left out)\n"
    "\n"
    "Warnings go to standard error; those about lines of the program file that\n"
    "were not read are said again after the last message. Exit status: 0 after\n"
    "a completed run, 1 after a stop (with one message).\n"
    "Manual: man logit. User guide, README and examples: share/doc/logit/\n"
    "under the installation prefix (/usr/share/doc/logit from the package).\n";

}  // namespace

// Only the first argument is looked at for an option. Later arguments are ignored when it is an
// option, so "logit --help extra" still prints the usage. Otherwise RUN_LOGIT gets argc and argv
// unchanged, and its return value becomes the exit status without the flush below.
int main(int argc, char** argv)
{
    // With no argument, first is the empty string. Neither comparison then matches, so RUN_LOGIT
    // is called with argc 1 and decides what a missing program file means. Testing argc first
    // keeps argv[1] from being read when it does not exist.
    const char* first = argc >= 2 ? argv[1] : "";
    // The comparison is exact: "--HELP", "-h" or "--help=x" are not options and are handed to
    // RUN_LOGIT as a program file name.
    if (std::strcmp(first, "--help") == 0)
        std::fputs(kUsage, stdout);
    else if (std::strcmp(first, "--version") == 0)
        std::printf("logit %s\n", LOGIT_VERSION);
    else
        return RUN_LOGIT(argc, argv);
    // This line is reached only after --help or --version. The output may still sit in stdout's
    // buffer, so a write error, such as a full device behind a redirection, shows up only at
    // fflush. Turning that into status 1 matches the usage text's rule that 1 means a stop and 0 a
    // completed run.
    return std::fflush(stdout) == 0 ? 0 : 1;  // a text that could not be written is a failure
}
