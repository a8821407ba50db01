# Checks the numbers of the statistics fixtures' expected output files
# (written by stats_oracle.py) against R:
#     Rscript tests/data/driver/stats/check.R
# For each fixture the model is fitted here as the program fits it
# (Newton-Raphson from b = 0 with R's solve(), stopping when the
# log-likelihood changes by at most 1e-4; the reported point is where the
# converging step started, the table's probabilities are those one step
# further, at b_new). The added sections' point: where Newton's steps from
# b_new fall below 1e-8 of their standard deviations within five steps,
# glm's maximum (converged to 1e-14) with the inverse information there;
# otherwise b_new with its own. Then, with R's own functions:
#   - the coefficient rows at that point: estimate, sd, Z, p-value (2 pnorm(-|Z|)), the
#     limits b -+ qnorm(0.975) sd as confint.default forms them, and the odds
#     ratios, at 6 significant digits (more for an odds ratio that would show
#     as 1); the heading's constant sprintf("%.6f", qnorm(0.975));
#   - the Hosmer-Lemeshow table, chi-square and p-value of hoslem.test(y,
#     P, g = 10) of package ResourceSelection, whose lines are re-typed below
#     (it is not packaged in Debian), with the one change the program makes:
#     a cell of expected count 0 (an empty group) adds nothing instead of
#     NaN; df = g - 2 = 8;
#   - the area under the ROC curve (by ranks) and the Brier score at that point;
#   - the classification measures and the cut-off table at P > cut (CUT=BEST:
#     the smallest fitted P of the largest sensitivity + specificity - 1,
#     printed as the shortest decimal from it up to the next larger fitted P).
# Every number must appear, as text, in its line of expected.out. Prints
# "ok" per fixture and stops with an error at the first difference.
# The grades fit is also held against glm(): each reported coefficient within
# 0.02 standard errors of glm's maximum.

args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", args[grep("^--file=", args)])))
examples <- file.path(here, "..", "..", "..", "..", "examples", "grades")

# The hoslem.test of ResourceSelection (g = 10), as published there.
hoslem <- function(y, yhat, g = 10) {
    qq <- unique(quantile(yhat, probs = seq(0, 1, 1 / g)))
    if (length(qq) == 1) cutyhat <- factor(rep(1, length(yhat)))  # cut() needs two breaks
    else cutyhat <- cut(yhat, breaks = qq, include.lowest = TRUE)
    observed <- xtabs(cbind(y0 = 1 - y, y1 = y) ~ cutyhat)
    expected <- xtabs(cbind(yhat0 = 1 - yhat, yhat1 = yhat) ~ cutyhat)
    cells <- ifelse(expected == 0, 0, (observed - expected)^2 / expected)
    chisq <- sum(cells)
    list(observed = observed, expected = expected, statistic = chisq,
         p.value = 1 - pchisq(chisq, g - 2), groups = length(levels(cutyhat)))
}

read_program <- function(path) {
    s <- list(intercept = TRUE, select = NULL, cut = 0.5, best = FALSE)
    for (line in readLines(path)) {
        key <- toupper(substr(line, 1, 3))
        value <- sub(";.*$", "", sub("^[^=]*=", "", line))
        if (key == "DAT") s$dat <- value
        if (key == "NCO") s$nco <- as.integer(value)
        if (key == "COV") s$cov <- as.integer(strsplit(value, ",")[[1]])
        if (key == "CH=") s$ch <- as.integer(value)
        if (key == "INT") s$intercept <- value %in% c("Y", "y")
        if (key == "SEL" && grepl("\\(", value))
            s$select <- as.integer(strsplit(gsub("[()]", "", value), ":")[[1]])
        if (key == "CUT") {
            if (value %in% c("BEST", "best")) s$best <- TRUE else s$cut <- as.numeric(value)
        }
    }
    s
}

point <- function(X, y, b_new) {
    b <- b_new
    for (t in 0:5) {
        P <- plogis(drop(X %*% b))
        V <- solve(crossprod(X * (P * (1 - P)), X))
        if (t == 0) V_new <- V
        step <- drop(V %*% crossprod(X, y - P))
        if (all(abs(step) <= 1e-8 * sqrt(diag(V)))) {
            mle <- glm.fit(X, y, family = binomial(), control = glm.control(epsilon = 1e-14, maxit = 100))
            # A coefficient within 1e-12 standard errors of 0 is 0 (glm leaves
            # rounding's -0 where every P is 0.5).
            b <- ifelse(abs(mle$coefficients) < 1e-12 * sqrt(diag(V)), 0, mle$coefficients)
            P <- plogis(drop(X %*% b))
            return(list(b = b, V = solve(crossprod(X * (P * (1 - P)), X)), converged = TRUE))
        }
        b <- b + step
    }
    list(b = b_new, V = V_new, converged = FALSE)
}

# The printed cut-off of CUT=BEST: the decimal with the fewest places from v
# up to (not including) the next larger fitted P.
cut_text <- function(v, P) {
    above <- P[P > v]
    for (n in 0:20) {
        text <- sprintf("%.*f", n, v)
        if (as.numeric(text) < v) text <- sprintf("%.*f", n, as.numeric(text) + 10^-n)
        value <- as.numeric(text)
        if (value >= v && (if (length(above)) value < min(above) else value <= 1)) {
            if (grepl("\\.", text)) text <- sub("\\.$", "", sub("0+$", "", text))
            return(text)
        }
    }
    stop("no decimal")
}

newton <- function(X, y) {
    b <- rep(0, ncol(X))
    LL <- nrow(X) * log(0.5)
    for (t in 1:501) {
        P <- plogis(drop(X %*% b))
        V <- solve(crossprod(X * (P * (1 - P)), X))
        b_new <- b + drop(V %*% crossprod(X, y - P))
        LL_new <- sum(dbinom(y, 1, plogis(drop(X %*% b_new)), log = TRUE))
        if (abs(LL_new - LL) <= 1e-4) return(c(list(b_rep = b, b_new = b_new), point(X, y, b_new)))
        b <- b_new
        LL <- LL_new
    }
    stop("not converged")
}

g6 <- function(v) ifelse(is.nan(v), "nan", ifelse(is.infinite(v), ifelse(v > 0, "inf", "-inf"), sprintf("%.6g", v)))  # as C prints
odds <- function(v) {
    text <- g6(v)
    digits <- 7
    while (is.finite(v) && v != 1 && as.numeric(text) == 1 && digits <= 17) {
        text <- sprintf("%.*g", digits, v)
        digits <- digits + 1
    }
    text
}
f4 <- function(v) ifelse(is.nan(v), "nan", sprintf("%.4f", v))
pv <- function(p) if (is.nan(p)) "nan" else if (p < 1e-4) "<0.0001" else sprintf("%.4f", p)

# The tokens of the first line of text that starts with "\t" + label.
tokens <- function(text, label) {
    line <- text[startsWith(text, paste0("\t", label))][1]
    if (is.na(line)) stop("no line ", label)
    strsplit(trimws(substring(line, nchar(label) + 2)), " +")[[1]]
}
same <- function(what, got, want) {
    if (!identical(got, want))
        stop(what, ": expected.out has ", paste(got, collapse = " "), ", R gives ", paste(want, collapse = " "))
}

check <- function(name, program) {
    folder <- file.path(here, name)
    program_path <- file.path(folder, program)
    if (!file.exists(program_path)) program_path <- file.path(examples, program)
    s <- read_program(program_path)
    data_path <- file.path(folder, s$dat)
    if (!file.exists(data_path)) data_path <- file.path(examples, s$dat)
    items <- strsplit(trimws(paste(readLines(data_path), collapse = " ")), "[ \t,;]+")[[1]]
    d <- matrix(as.numeric(items), ncol = s$nco, byrow = TRUE)
    if (!is.null(s$select)) d <- d[trunc(d[, s$select[1]]) == s$select[2], , drop = FALSE]
    X <- d[, s$cov, drop = FALSE]
    if (s$intercept) X <- cbind(1, X)
    y <- as.numeric(d[, s$ch] == 1)
    fit <- newton(X, y)
    out <- readLines(file.path(folder, "expected.out"))
    z <- qnorm(0.975)
    heading <- sprintf("Coefficients (95%% limits: estimate -+ %.6f Std. Err.)", z)
    same("heading", any(out == heading), TRUE)
    coefficients <- out[which(out == heading):length(out)]
    names <- c(if (s$intercept) "Intercept", paste("Col. No.", s$cov))
    for (j in seq_along(names)) {
        b <- fit$b[j]; sd <- sqrt(fit$V[j, j]); Z <- b / sd
        limits <- b + c(-1, 1) * z * sd  # confint.default
        want <- c(g6(b), g6(sd), f4(Z), pv(2 * pnorm(-abs(Z))), g6(limits), odds(exp(b)), odds(exp(limits[1])),
                  odds(exp(limits[2])))
        same(names[j], tokens(coefficients, names[j]), want)
    }
    P <- plogis(drop(X %*% fit$b_new))
    P_star <- plogis(drop(X %*% fit$b))
    n1 <- sum(y); n0 <- sum(1 - y)
    cut <- s$cut
    label <- g6(cut)
    if (s$best && n1 > 0 && n0 > 0) {
        v <- sort(unique(P))
        score <- sapply(v, function(c) sum(P > c & y == 1) * n0 + sum(P <= c & y == 0) * n1)
        cut <- min(v[score == max(score)])
        label <- cut_text(cut, P)
    }
    if (n1 > 0 && n0 > 0) {
        r <- rank(P_star)
        same("AUC", tokens(out, "Area under the ROC curve:"), f4((sum(r[y == 1]) - n1 * (n1 + 1) / 2) / (n1 * n0)))
    }
    same("Brier", tokens(out, "Brier score:"), f4(mean((P_star - y)^2)))
    measures <- function(c) c(sum(P > c & y == 1) / n1, sum(P <= c & y == 0) / n0, mean((P > c) == (y == 1)))
    at <- measures(cut)
    same("sensitivity", tokens(out, "Sensitivity:"), f4(at[1]))
    same("specificity", tokens(out, "Specificity:"), f4(at[2]))
    same("accuracy", tokens(out, "Accuracy:"), f4(at[3]))
    larger <- f4(max(n1, n0) / length(y))
    for (c in c(1:9 / 10)) same(paste("cut-off", c), tokens(out, g6(c)), c(f4(measures(c)), larger))
    same("cut-off used", tokens(out, paste(label, "(used)")), c(f4(at), larger))

    hl <- hoslem(y, P_star)
    out <- out[grep("^Hosmer-Lemeshow Test", out):length(out)]
    for (g in seq_len(hl$groups)) {
        o <- hl$observed[g, ]; e <- hl$expected[g, ]
        want <- c(sprintf("%d", sum(o)), sprintf("%d", o[["y1"]]), g6(e[["yhat1"]]), sprintf("%d", o[["y0"]]),
                  g6(e[["yhat0"]]))
        same(paste("group", g), tokens(out, sprintf("%-5d", g)), want)
    }
    same("chi-square", tokens(out, "Chi-square:"), sprintf("%.5f", hl$statistic))
    same("degrees of freedom", tokens(out, "Degrees of freedom:"), "8")
    same("p-value", tokens(out, "P-value:"), pv(hl$p.value))
    cat(name, "ok\n")
    fit
}

fixtures <- c(grades = "grades-stats.prg", psi_noint = "psi_noint.prg", allzero = "allzero.prg",
              emptyclass = "emptyclass.prg", tiny = "tiny.prg", ties = "ties.prg", cut = "cut.prg",
              best = "best.prg", scaled = "scaled.prg")
for (name in names(fixtures)) {
    fit <- check(name, fixtures[[name]])
    if (name == "grades") {
        d <- read.table(file.path(examples, "grades.dat"), col.names = c("id", "gpa", "tuce", "psi", "grade"))
        mle <- glm(grade ~ gpa + tuce + psi, family = binomial, data = d)
        if (any(abs(fit$b_rep - coef(mle)) > 0.02 * sqrt(diag(vcov(mle))))) stop("grades: Newton point far from glm")
        cat("grades glm: ", sprintf("%.6g", coef(mle)), "\n")
    }
}
