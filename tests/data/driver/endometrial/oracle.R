# The endometrial data set (brglm2's copy of the study of Heinze and Schemper,
# 2002: histology grade HG of 79 patients against neovasculisation NV,
# pulsatility index PI and endometrium height EH). NV = 1 only in rows of
# HG = 1, so NV separates the rows quasi-completely: its maximum-likelihood
# estimate does not exist. Writes endometrial.dat (ID, NV, PI, EH, HG) and
# prints the reference numbers of tests/test_remedies.cpp into oracle.txt:
# 1. Firth's fit: brglm2's estimates and standard errors (type "AS_mean",
#    the maximiser of l(b) + 0.5 log det I(b)), and the penalised-likelihood-
#    ratio limits and p-values profiled here: the penalised log-likelihood
#    maximised over the other coefficients by Newton steps on the modified
#    score (halved while the objective falls; stopped when no
#    coordinate moves by 1e-13), its root found by
#    uniroot;
# 2. the profile-likelihood limits of the ordinary fit: with NV free, the
#    profile of any other coefficient rises towards its supremum at
#    NV = +infinity, where the NV = 1 rows are fitted exactly; the supremum
#    is the log-likelihood of the same model without NV on the NV = 0 rows,
#    so the limits are those of that fit (confint, and uniroot on the
#    profile by glm.fit with an offset). The ordinary fit at finite NV, as
#    glm stops it, is printed beside them.
#   Rscript oracle.R > oracle.txt    (run in this folder; needs r-cran-brglm2, r-cran-mass)
suppressMessages({ library(brglm2); library(MASS) })
data(endometrial)
d <- data.frame(ID = seq_len(nrow(endometrial)), endometrial[, c("NV", "PI", "EH", "HG")])
write.table(d, "endometrial.dat", row.names = FALSE, col.names = FALSE, quote = FALSE)
fmt <- function(v) paste(formatC(v, digits = 15, format = "g"), collapse = ", ")
X <- cbind(1, as.matrix(d[, c("NV", "PI", "EH")])); y <- d$HG

fit <- glm(HG ~ NV + PI + EH, family = binomial, data = d, method = "brglmFit", type = "AS_mean",
           epsilon = 1e-12, maxit = 500)
b <- coef(fit); se <- sqrt(diag(vcov(fit)))
cat(sprintf("// Firth (brglm2 AS_mean)\nb  = {%s}\nse = {%s}\n", fmt(b), fmt(se)))

source("../penalised.R")

ml <- suppressWarnings(glm(HG ~ NV + PI + EH, family = binomial, data = d,
                           control = glm.control(epsilon = 1e-14, maxit = 100)))
cat(sprintf("// glm on all rows (stopped at finite NV): b = {%s}, loglik %s\n", fmt(coef(ml)),
            fmt(as.numeric(logLik(ml)))))
d0 <- d[d$NV == 0, ]
f0 <- glm(HG ~ PI + EH, family = binomial, data = d0, control = glm.control(epsilon = 1e-14, maxit = 100))
X0 <- model.matrix(f0); y0 <- d0$HG; b0 <- coef(f0); ll0 <- as.numeric(logLik(f0))
se0 <- sqrt(diag(vcov(f0)))
prof <- function(j, c) {
  f <- glm.fit(X0[, -j, drop = FALSE], y0, family = binomial(), offset = c * X0[, j],
               control = glm.control(epsilon = 1e-14, maxit = 100))
  sum(y0 * log(f$fitted.values) + (1 - y0) * log(1 - f$fitted.values))
}
lo0 <- up0 <- numeric(3)
for (j in 1:3) {
  g <- function(c) 2 * (ll0 - prof(j, c)) - q
  lo0[j] <- uniroot(g, c(b0[j] - 2 * se0[j], b0[j]), extendInt = "downX", tol = 1e-11)$root
  up0[j] <- uniroot(g, c(b0[j], b0[j] + 2 * se0[j]), extendInt = "upX", tol = 1e-11)$root
}
ci <- suppressMessages(confint(f0))
cat(sprintf("// profile limits of intercept, PI, EH (supremum at NV = +infinity), loglik %s\n", fmt(ll0)))
cat(sprintf("profile_lower = {%s}\nprofile_upper = {%s}\n// confint lower {%s}\n// confint upper {%s}\n",
            fmt(lo0), fmt(up0), fmt(ci[, 1]), fmt(ci[, 2])))
