# The numbers of the Firth section on a file of bench/driver_make_data (ID,
# 10 covariates, choice; clean data), as R makes them: brglm2's estimates
# (type "AS_mean"), standard errors from I^-1 there, and the penalised-
# likelihood-ratio p-values and limits from profiles computed here (Newton
# steps on the modified score with the coefficient fixed, uniroot for the
# level), printed as the section prints them (6 significant digits, p-values
# with 4 decimals), one line per coefficient: estimate, std. dev., p-value,
# lower, upper. Compare them with the section of a run with FIRTH=Y; on the
# same file (100,000 rows: about a minute and a half).
#   Rscript bench/driver_remedies_check.R DATA_FILE     (needs r-cran-brglm2)
suppressMessages(library(brglm2))
args <- commandArgs(TRUE)
d <- read.table(args[1])
X <- cbind(1, as.matrix(d[, 2:11])); y <- d[, 12]
fit <- glm(y ~ X - 1, family = binomial, method = "brglmFit", type = "AS_mean", epsilon = 1e-12, maxit = 100)
b <- coef(fit)
pen <- function(b) {
  eta <- drop(X %*% b); P <- plogis(eta); w <- P * plogis(-eta); I <- crossprod(X * sqrt(w))
  list(value = sum(y * plogis(eta, log.p = TRUE) + (1 - y) * plogis(-eta, log.p = TRUE)) +
         0.5 * as.numeric(determinant(I)$modulus), I = I, P = P, w = w)
}
at <- pen(b); top <- at$value; se <- sqrt(diag(solve(at$I)))
profile <- function(j, c) {
  bb <- b; bb[j] <- c
  for (it in 1:50) {
    s <- pen(bb); h <- s$w * rowSums((X %*% solve(s$I)) * X)
    u <- drop(crossprod(X, y - s$P + h * (0.5 - s$P)))
    step <- solve(s$I[-j, -j], u[-j]); bb[-j] <- bb[-j] + step
    if (max(abs(step)) < 1e-12 * (1 + max(abs(bb)))) break
  }
  pen(bb)$value
}
q <- qchisq(0.95, 1)
for (j in seq_along(b)) {
  g <- function(c) 2 * (top - profile(j, c)) - q
  lo <- uniroot(g, c(b[j] - 2.5 * se[j], b[j] - 1.5 * se[j]), tol = 1e-12)$root
  up <- uniroot(g, c(b[j] + 1.5 * se[j], b[j] + 2.5 * se[j]), tol = 1e-12)$root
  pv <- pchisq(max(0, 2 * (top - profile(j, 0))), 1, lower.tail = FALSE)
  cat(sprintf("%-12s %12s %12s %10s %12s %12s\n", j, format(signif(b[j], 6)), format(signif(se[j], 6)),
              if (pv < 1e-4) "<0.0001" else sprintf("%.4f", pv), format(signif(lo, 6)), format(signif(up, 6))))
}
