# The reference values of the diagnostics tests (tests/test_diag.cpp), made
# once with R 4.2 (stats, car, pROC) and kept beside this script:
#   Rscript diag_oracle.R   (in this folder)
# writes NAME_rows.csv (the diagnostics file's columns, %.17g) and
# NAME_report.txt (the printed numbers, one "key value ..." per line) for
# the three data sets. The glm is converged to the last digits, so that its
# values are those of the maximum of the likelihood.
suppressMessages({library(car); library(pROC)})
ctl <- glm.control(epsilon = 1e-15, maxit = 100)

oracle <- function(name, formula, data, ids, lines, labels, every = 1) {
  # R's working weights are those at the start of glm's last iteration:
  # fitted again from the converged coefficients, they are those at them.
  g <- glm(formula, binomial, data, control = ctl)
  g <- glm(formula, binomial, data, start = coef(g), control = ctl)
  y <- g$y
  h <- hatvalues(g)
  inf <- influence(g)
  db <- dfbeta(g)
  colnames(db) <- paste0("dfbeta_", labels)
  rows <- data.frame(id = ids, line = lines, y = y, p = fitted(g), eta = g$linear.predictors,
                     leverage = h, pearson = residuals(g, type = "pearson"),
                     std_pearson = rstandard(g, type = "pearson"),
                     deviance = residuals(g, type = "deviance"), std_deviance = rstandard(g),
                     cooks_distance = cooks.distance(g), db, check.names = FALSE)
  keep <- seq(1, nrow(rows), by = every)
  out <- rows[keep, ]
  num <- sapply(out, is.numeric)
  out[num] <- lapply(out[num], function(v) sprintf("%.17g", v))
  write.csv(out, paste0(name, "_rows.csv"), row.names = FALSE, quote = TRUE)

  r <- character()
  p <- length(coef(g)); n <- nrow(rows)
  ck <- cooks.distance(g); o <- order(-ck)[1:5]
  for (i in 1:5) r <- c(r, sprintf("cook %d %d %.17g %.17g", i, lines[o[i]], fitted(g)[o[i]], ck[o[i]]))
  sd <- abs(rstandard(g)); o <- order(-sd)[1:5]
  for (i in 1:5) r <- c(r, sprintf("residual %d %d %.17g %.17g", i, lines[o[i]], fitted(g)[o[i]], sd[o[i]]))
  k <- which.max(h)
  r <- c(r, sprintf("leverage %d %.17g %.17g %.17g %d %d", lines[k], h[k], 2 * p / n, 3 * p / n,
                    sum(h > 2 * p / n), sum(h > 3 * p / n)))
  v <- car::vif(g)
  if (is.null(dim(v))) v <- cbind(v, 1, sqrt(v))
  for (i in seq_len(nrow(v))) r <- c(r, sprintf("vif %d %d %.17g %.17g", i, v[i, 2], v[i, 1], v[i, 3]))
  # Rows of equal regressors have equal P; R's products may differ in the
  # last bit among them (the last titanic row of 27-year-old men in 3rd
  # class), so P is taken to 12 digits, where no other values meet.
  roc1 <- roc(y, signif(fitted(g), 12), levels = c(0, 1), direction = "<", quiet = TRUE)
  ci <- ci.auc(roc1, method = "delong")
  r <- c(r, sprintf("auc %.17g %.17g %.17g %.17g", ci[2], sqrt(var(roc1, method = "delong")), ci[1], ci[3]))
  # The calibration panel: the groups at the distinct deciles of P (as
  # hoslem.test cuts them), the observed share with its Wilson limits.
  pr <- fitted(g)
  group <- cut(pr, breaks = unique(quantile(pr, 0:10 / 10)), include.lowest = TRUE)
  for (k in seq_along(levels(group))) {
    i <- which(as.integer(group) == k)
    w <- suppressWarnings(prop.test(sum(y[i]), length(i), correct = FALSE))$conf.int
    r <- c(r, sprintf("calibration %d %d %d %.17g %.17g %.17g", k, length(i), sum(y[i]), mean(pr[i]), w[1], w[2]))
  }
  writeLines(r, paste0(name, "_report.txt"))
}

# Titanic (the examples' file): categories and a squared term; rows with a
# missing age left out; line = row + 1 (the header line).
t <- read.csv("../../../../examples/titanic/titanic.csv", check.names = FALSE)
names(t)[1] <- "name"
used <- complete.cases(t[, c("survived", "sex", "age", "passengerClass")])
lines <- which(used) + 1
t <- t[used, ]
t$y <- as.numeric(t$survived == "yes")
t$sex <- factor(t$sex, levels = c("female", "male"))
t$passengerClass <- factor(t$passengerClass, levels = c("1st", "2nd", "3rd"))
oracle("titanic", y ~ age + I(age^2) + sex + passengerClass, t, t[[1]], lines,
       c("Intercept", "age", "age^2", "sex=male", "passengerClass=2nd", "passengerClass=3rd"))

# The grades of 32 students (the examples' grades.dat): a small set whose
# last row is the most influential.
s <- read.table("../../../../examples/grades/grades.dat")
names(s) <- c("id", "gpa", "tuce", "psi", "grade")
oracle("grades", grade ~ gpa + tuce + psi, s, s$id, seq_len(nrow(s)),
       c("Intercept", "Col. No. 2", "Col. No. 3", "Col. No. 4"))

# The smoking-ban survey of 10,000 workers (AER's SmokeBan, the columns
# used, kept in smokeban.csv); every 50th row's values are kept.
d <- read.csv("smokeban.csv")
d$y <- as.numeric(d$smoker == "yes")
d$education <- relevel(factor(d$education), ref = "college")
for (v in c("ban", "afam", "hispanic")) d[[v]] <- factor(d[[v]], levels = c("no", "yes"))
d$gender <- factor(d$gender, levels = c("female", "male"))
oracle("smokeban", y ~ ban + age + I(age^2) + education + afam + hispanic + gender, d, d$id, d$id + 1,
       c("Intercept", "ban=yes", "age", "age^2", "education=hs", "education=hs drop out", "education=master",
         "education=some college", "afam=yes", "hispanic=yes", "gender=male"), every = 50)

# Validation (VALIDATE=Y): the titanic passengers split into rows to fit
# (fold 1: the lines whose row number is not a multiple of 3, selected by
# SEL) and rows to validate on (fold 0, the prediction data file, rows with
# a missing age left out and counted). Writes titanic-fold.csv,
# titanic-holdout.csv and titanic_validation.txt.
suppressMessages(library(rms))
t <- read.csv("../../../../examples/titanic/titanic.csv", check.names = FALSE)
t$fold <- as.integer(seq_len(nrow(t)) %% 3 != 0)
write.csv(t, "titanic-fold.csv", row.names = FALSE)
write.csv(t[t$fold == 0, ], "titanic-holdout.csv", row.names = FALSE)
names(t)[1] <- "name"
t$y <- as.numeric(t$survived == "yes")
t$sex <- factor(t$sex, levels = c("female", "male"))
t$passengerClass <- factor(t$passengerClass, levels = c("1st", "2nd", "3rd"))
fit <- t[t$fold == 1 & complete.cases(t[, c("age", "sex", "passengerClass", "y")]), ]
new <- t[t$fold == 0, ]
left <- sum(!complete.cases(new[, c("age", "sex", "passengerClass", "y")]))
new <- new[complete.cases(new[, c("age", "sex", "passengerClass", "y")]), ]
g <- glm(y ~ age + I(age^2) + sex + passengerClass, binomial, fit, control = ctl)
eta <- predict(g, new)
p <- plogis(eta)
v <- val.prob(p, new$y, pl = FALSE)
roc2 <- roc(new$y, signif(p, 12), levels = c(0, 1), direction = "<", quiet = TRUE)
ci <- ci.auc(roc2, method = "delong")
r <- c(sprintf("rows %d %d %d %d", nrow(new), sum(new$y), sum(1 - new$y), left),
       sprintf("auc %.17g %.17g %.17g %.17g", ci[2], sqrt(var(roc2, method = "delong")), ci[1], ci[3]),
       sprintf("brier %.17g", mean((p - new$y)^2)),
       sprintf("calibration %.17g %.17g", v[["Intercept"]], v[["Slope"]]))
# The groups as hoslem.test forms them: cut at the distinct deciles of P.
group <- cut(p, breaks = unique(quantile(p, 0:10 / 10)), include.lowest = TRUE)
for (k in seq_along(levels(group))) {
  i <- which(as.integer(group) == k)
  r <- c(r, sprintf("group %d %d %d %.17g %d %.17g", k, length(i), sum(new$y[i]), sum(p[i]),
                    sum(1 - new$y[i]), sum(1 - p[i])))
}
writeLines(r, "titanic_validation.txt")

# A small made-up file whose last row (x = 25, choice 0, where the trend says
# 1) has a Cook's distance far above 1: the note of the section.
f <- read.table("influential.dat", col.names = c("id", "x", "y"))
g <- glm(y ~ x, binomial, f, control = ctl)
g <- glm(y ~ x, binomial, f, start = coef(g), control = ctl)
ck <- cooks.distance(g)
writeLines(sprintf("cook %d %.17g", which.max(ck), max(ck)), "influential_report.txt")
