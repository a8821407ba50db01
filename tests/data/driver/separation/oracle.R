# Writes the data sets of test_separation.cpp into this folder and prints the
# numbers the tests hold: brglm2's bias-reduced fits (type "AS_mean", the
# maximiser of the penalised likelihood l + 0.5 log det I), penalised-
# likelihood-ratio limits and p-values profiled here with optim and uniroot,
# and profile-likelihood limits of glm fits, both by confint (MASS's profile
# method) and by uniroot on the profile log-likelihood.
#   Rscript oracle.R        (run in this folder; needs r-cran-brglm2,
#                            r-cran-mass, r-cran-aer)
suppressMessages({ library(MASS); library(brglm2); library(AER) })
options(digits = 15)

# Data files: ID, the covariates, the choice (0/1), whitespace separated.
write_set <- function(name, covariates, choice) {
  d <- data.frame(ID = seq_along(choice), covariates, y = as.integer(choice))
  write.table(d, paste0(name, ".dat"), row.names = FALSE, col.names = FALSE, quote = FALSE)
}

grades <- read.table("../../../../examples/grades/grades.dat", col.names = c("ID", "GPA", "TUCE", "PSI", "GRADE"))
data(crabs); data(birthwt); data(CPS1985)
write_set("crabs", crabs[, c("FL", "RW", "CL", "CW", "BD")], crabs$sex == "M")
write_set("birthwt", birthwt[, c("age", "lwt", "smoke", "ptl", "ht", "ui")], birthwt$low)
write_set("cps1985", CPS1985[, c("education", "experience", "age")], CPS1985$union == "yes")
# Complete separation by x (choice 1 exactly where x > 5).
complete <- data.frame(x = 1:10); write_set("complete", complete, complete$x > 5)
# Quasi-complete separation by x: both choices only at x = 5.
quasi <- data.frame(x = c(1:5, 5:10)); write_set("quasi", quasi, c(rep(0, 5), rep(1, 6)))
# Complete separation without an intercept in which x2's coefficient may
# take either sign: choice 1 at (1, 0), (2, 1), (2, -1), choice 0 at the
# mirror points.
twosided <- data.frame(x1 = c(1, 2, 2, -1, -2, -2), x2 = c(0, 1, -1, 0, 1, -1))
write_set("twosided", twosided, c(1, 1, 1, 0, 0, 0))
# Three dummies of one category that sum to the constant, and a covariate;
# not separated.
set.seed(11)
cat3 <- rep(1:3, length.out = 60); z <- round(rnorm(60), 3)
dummies <- data.frame(d1 = as.integer(cat3 == 1), d2 = as.integer(cat3 == 2), d3 = as.integer(cat3 == 3), z = z)
y_dummies <- as.integer(runif(60) < plogis(0.3 * z + 0.2 * (cat3 == 2)))
write_set("dummies", dummies, y_dummies)
# The same with every row of category 3 of choice 1: quasi-complete.
y_dummies3 <- ifelse(cat3 == 3, 1L, y_dummies)
write_set("dummies3", dummies, y_dummies3)

fmt <- function(v) paste(formatC(v, digits = 15, format = "g"), collapse = ", ")

# Firth: brglm2 estimates and standard errors.
firth_model <- function(name, formula, data) {
  fit <- glm(formula, family = binomial, data = data, method = "brglmFit", type = "AS_mean",
             epsilon = 1e-12, maxit = 500)
  s <- summary(fit)$coefficients
  cat(sprintf("// %s (brglm2 AS_mean)\nb  = {%s}\nse = {%s}\n", name, fmt(coef(fit)), fmt(s[, 2])))
  fit
}

# The penalised log-likelihood l(b) + 0.5 log det I(b), and its profile with
# coefficient j fixed at c (maximised over the others by optim, BFGS).
pen_ll <- function(b, X, y) {
  eta <- drop(X %*% b); w <- plogis(eta) * plogis(-eta)
  sum(y * plogis(eta, log.p = TRUE) + (1 - y) * plogis(-eta, log.p = TRUE)) +
    0.5 * as.numeric(determinant(crossprod(X * sqrt(w)))$modulus)
}
pen_score <- function(b, X, y) {
  eta <- drop(X %*% b); P <- plogis(eta); w <- plogis(eta) * plogis(-eta)
  h <- w * rowSums((X %*% solve(crossprod(X * sqrt(w)))) * X)
  drop(crossprod(X, y - P + h * (0.5 - P)))
}
pen_profile <- function(j, c, X, y, start) {
  full <- function(free) { b <- start; b[-j] <- free; b[j] <- c; b }
  f <- function(free) -pen_ll(full(free), X, y)
  gr <- function(free) -pen_score(full(free), X, y)[-j]
  o <- optim(start[-j], f, gr, method = "BFGS", control = list(reltol = 1e-16, maxit = 5000))
  o <- optim(o$par, f, gr, method = "BFGS", control = list(reltol = 1e-16, maxit = 5000))
  -o$value
}
pen_limits <- function(name, fit, X, y) {
  b <- coef(fit); lmax <- pen_ll(b, X, y); se <- summary(fit)$coefficients[, 2]
  q <- qchisq(0.95, 1); lo <- up <- pv <- numeric(length(b))
  for (j in seq_along(b)) {
    g <- function(c) 2 * (lmax - pen_profile(j, c, X, y, b)) - q
    lo[j] <- uniroot(g, c(b[j] - 2 * se[j], b[j]), extendInt = "downX", tol = 1e-10)$root
    up[j] <- uniroot(g, c(b[j], b[j] + 2 * se[j]), extendInt = "upX", tol = 1e-10)$root
    pv[j] <- pchisq(max(0, 2 * (lmax - pen_profile(j, 0, X, y, b))), 1, lower.tail = FALSE)
  }
  cat(sprintf("// %s penalised log-likelihood %s\nlower  = {%s}\nupper  = {%s}\npvalue = {%s}\n",
              name, fmt(lmax), fmt(lo), fmt(up), fmt(pv)))
}

# Profile limits of the ordinary fit: confint (MASS profile) and uniroot on
# the profile log-likelihood (glm with an offset).
ml_limits <- function(name, formula, data) {
  fit <- glm(formula, family = binomial, data = data, control = glm.control(epsilon = 1e-14, maxit = 100))
  X <- model.matrix(fit); y <- fit$y; b <- coef(fit); ll <- as.numeric(logLik(fit))
  se <- summary(fit)$coefficients[, 2]; q <- qchisq(0.95, 1)
  prof <- function(j, c) {
    f <- glm.fit(X[, -j, drop = FALSE], y, family = binomial(), offset = c * X[, j],
                 control = glm.control(epsilon = 1e-14, maxit = 100))
    sum(y * log(f$fitted.values) + (1 - y) * log(1 - f$fitted.values))
  }
  lo <- up <- numeric(length(b))
  for (j in seq_along(b)) {
    g <- function(c) 2 * (ll - prof(j, c)) - q
    lo[j] <- uniroot(g, c(b[j] - 2 * se[j], b[j]), extendInt = "downX", tol = 1e-11)$root
    up[j] <- uniroot(g, c(b[j], b[j] + 2 * se[j]), extendInt = "upX", tol = 1e-11)$root
  }
  ci <- suppressMessages(confint(fit))
  cat(sprintf("// %s: glm b = {%s}\n// loglik %s\nlower = {%s}\nupper = {%s}\n// confint lower {%s}\n// confint upper {%s}\n",
              name, fmt(b), fmt(ll), fmt(lo), fmt(up), fmt(ci[, 1]), fmt(ci[, 2])))
}

gX <- cbind(1, as.matrix(grades[, 2:4])); gy <- grades$GRADE
f <- firth_model("grades", GRADE ~ GPA + TUCE + PSI, grades); pen_limits("grades", f, gX, gy)
cr <- data.frame(crabs[, c("FL", "RW", "CL", "CW", "BD")], y = as.integer(crabs$sex == "M"))
cX <- cbind(1, as.matrix(cr[, 1:5]))
f <- firth_model("crabs", y ~ FL + RW + CL + CW + BD, cr)  # its profiles defeat optim
bw <- data.frame(birthwt[, c("age", "lwt", "smoke", "ptl", "ht", "ui")], y = birthwt$low)
bX <- cbind(1, as.matrix(bw[, 1:6]))
f <- firth_model("birthwt", y ~ age + lwt + smoke + ptl + ht + ui, bw); pen_limits("birthwt", f, bX, bw$y)
cp <- data.frame(x = 1:10, y = as.integer(1:10 > 5))
f <- firth_model("complete", y ~ x, cp); pen_limits("complete", f, cbind(1, cp$x), cp$y)

ml_limits("grades", GRADE ~ GPA + TUCE + PSI, grades)
ml_limits("birthwt", y ~ age + lwt + smoke + ptl + ht + ui, bw)

# The one CPS1985 row where experience differs from age - education - 6.
odd <- which(CPS1985$experience != CPS1985$age - CPS1985$education - 6)
cat(sprintf("// cps1985: experience != age - education - 6 in row %s (union %s, age - education - 6 - experience = %s)\n",
            paste(odd, collapse = " "), paste(CPS1985$union[odd], collapse = " "),
            paste(CPS1985$age[odd] - CPS1985$education[odd] - 6 - CPS1985$experience[odd], collapse = " ")))

# The quasi set from b = (-50, 10) (far along the separating direction): the
# log-likelihood there, and the finite limits (lower of x, upper of the
# intercept) of its profile; the other two do not exist.
qx <- cbind(1, quasi$x); qy <- c(rep(0, 5), rep(1, 6)); qb <- c(-50, 10)
qll <- sum(qy * plogis(drop(qx %*% qb), log.p = TRUE) + (1 - qy) * plogis(-drop(qx %*% qb), log.p = TRUE))
qprof <- function(j, c) {
  f <- glm.fit(qx[, -j, drop = FALSE], qy, family = binomial(), offset = c * qx[, j],
               control = glm.control(epsilon = 1e-14, maxit = 100))
  sum(qy * log(f$fitted.values) + (1 - qy) * log(1 - f$fitted.values))
}
q <- qchisq(0.95, 1)
qlo <- uniroot(function(c) 2 * (qll - qprof(2, c)) - q, c(0.01, 5), tol = 1e-12)$root
qup <- uniroot(function(c) 2 * (qll - qprof(1, c)) - q, c(-5, -0.05), tol = 1e-12)$root
cat(sprintf("// quasi from b = (-50, 10): loglik %s, lower limit of x %s, upper limit of the intercept %s\n",
            fmt(qll), fmt(qlo), fmt(qup)))
# The same limits from the supremum of the log-likelihood, reached along the
# separating direction: the rows x != 5 fitted exactly, the two rows x = 5
# at 1/2, 2 log(1/2).
qll <- 2 * log(0.5)
qlo <- uniroot(function(c) 2 * (qll - qprof(2, c)) - q, c(0.01, 5), tol = 1e-12)$root
qup <- uniroot(function(c) 2 * (qll - qprof(1, c)) - q, c(-5, -0.05), tol = 1e-12)$root
cat(sprintf("// quasi from its supremum: loglik %s, lower limit of x %s, upper limit of the intercept %s\n",
            fmt(qll), fmt(qlo), fmt(qup)))
# The sets without separation: glm converges to finite estimates (crabs
# with some rows fitted near 0 or 1, but not separated).
for (name in c("crabs", "birthwt", "dummies")) {
  d <- read.table(paste0(name, ".dat")); d <- d[, -1]; names(d)[ncol(d)] <- "y"
  if (name == "dummies") d <- d[, -3]  # d3 = 1 - d1 - d2 is aliased
  f <- suppressWarnings(glm(y ~ ., family = binomial, data = d, control = glm.control(epsilon = 1e-14, maxit = 100)))
  cat(sprintf("// %s glm: converged %s in %d iterations, largest |coefficient| %s\n", name, f$converged, f$iter,
              fmt(max(abs(coef(f)), na.rm = TRUE))))
}
