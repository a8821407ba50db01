# Five separated data sets (complete and quasi-complete separation, 4 to 8
# coefficients on scales from 1e-3 to 1e3), 30 tiny data sets, the two-row
# data set and the complete cases of MASS's biopsy data, with the reference
# numbers of the certified limits in tests/test_remedies.cpp.
#   Rscript oracle.R > oracle.txt    (run in this folder; needs MASS and brglm2)
# uncertain.dat (13 rows, from a random search for profiles that creep) has
# no numbers here: its test checks that an uncertified limit is not printed.
# Writes set1.dat .. set5.dat (ID, covariates, choice), tiny.dat (30 sets one
# after another: set number, ID, x1, x2, choice) and biopsy.dat (ID, V1..V9,
# choice 1 for malignant), then prints for each set: Firth's estimates and
# standard errors (brglm2, type "AS_mean"), and the limits of an independent
# continuation of each profile, for the penalised log-likelihood
# l(b) + 0.5 log det I(b) (Firth) and for the plain one (the profile limits):
# from the estimate the profile is walked outwards in steps of se / 25 (se of
# Firth's fit), the
# other coefficients maximised at each point by Newton steps (the Hessian of
# the penalised objective differenced from its exact gradient by optimHess,
# the plain one's -X'WX), halved while the objective falls; each maximum is
# certified (a step below 1e-5 of its sd, the floor that rounding in the
# gradient of these ill-conditioned sets leaves; the exact score ~0), and minus the restricted
# Hessian positive definite), and the first point past the level
# qchisq(.95, 1) is bracketed with the point before and closed in by uniroot.
# A profile still below the level at 60 se counts as levelling off (+-Inf).
# For the plain profile of quasi-separated data the others' maximum is a
# supremum: glm.fit with the offset (200 iterations, epsilon 1e-14) reaches
# it to rounding and its value stands for it; the coefficients that the
# separation lets diverge have no limits there.
suppressMessages({library(MASS); library(brglm2)})
fmt <- function(v) paste(formatC(v, digits = 15, format = "g"), collapse = ", ")
q <- qchisq(0.95, 1)

ll_plain <- function(b) { eta <- drop(X %*% b)
  sum(y * plogis(eta, log.p = TRUE) + (1 - y) * plogis(-eta, log.p = TRUE)) }
ll_pen <- function(b) { eta <- drop(X %*% b); w <- plogis(eta) * plogis(-eta)
  ll_plain(b) + 0.5 * as.numeric(determinant(crossprod(X * sqrt(w)))$modulus) }
gr_pen <- function(b) { eta <- drop(X %*% b); P <- plogis(eta); w <- P * plogis(-eta)
  I <- crossprod(X * sqrt(w)); h <- w * rowSums((X %*% solve(I)) * X)
  drop(crossprod(X, y - P + h * (0.5 - P))) }
# Differences of the gradient in steps of 1e-3 of each coefficient's sd
# (optimHess's ndeps, relative to parscale).
scale_of <- function(b) { eta <- drop(X %*% b); sqrt(diag(solve(crossprod(X * sqrt(plogis(eta) * plogis(-eta)))))) }
# The penalised profile at b_j = c from start: Newton on the free coordinates.
pen_inner <- function(j, c, start) {
  bb <- start; bb[j] <- c
  for (it in 1:500) {
    g <- gr_pen(bb)[-j]
    H <- optimHess(bb[-j], function(r) { z <- bb; z[-j] <- r; ll_pen(z) },
                   function(r) { z <- bb; z[-j] <- r; gr_pen(z)[-j] }, control = list(parscale = scale_of(bb)[-j]))
    pd <- min(eigen(-H, symmetric = TRUE, only.values = TRUE)$values) > 0
    # Where -H is not positive definite (far from the maximum), a scoring step.
    A <- if (pd) -H else { eta <- drop(X %*% bb); crossprod(X * sqrt(plogis(eta) * plogis(-eta)))[-j, -j] }
    step <- solve(A, g); now <- ll_pen(bb)
    for (half in 0:40) { nb <- bb; nb[-j] <- bb[-j] + step / 2^half
      if (is.finite(ll_pen(nb)) && ll_pen(nb) >= now - 1e-13) break }
    bb <- nb
    if (pd && max(abs(step) / sqrt(diag(solve(-H)))) < 1e-5) return(list(v = ll_pen(bb), b = bb))
  }
  stop(sprintf("no maximum at j %d c %g", j, c))
}
plain_inner <- function(j, c, start) {
  f <- suppressWarnings(glm.fit(X[, -j, drop = FALSE], y, offset = c * X[, j], family = binomial(),
                                start = start[-j], control = list(epsilon = 1e-14, maxit = 200)))
  bb <- start; bb[j] <- c; bb[-j] <- f$coefficients
  list(v = ll_plain(bb), b = bb)
}
# The first crossing of the level on side s of coefficient j.
walk <- function(inner, top, b, se, j, s) {
  g <- function(t, start) 2 * (top - inner(j, b[j] + s * t, start)$v) - q
  t <- 0; start <- b
  repeat {
    t2 <- t + se / 25
    r <- inner(j, b[j] + s * t2, start)
    if (2 * (top - r$v) >= q) break
    if (t2 > 60 * se) return(s * Inf)
    t <- t2; start <- r$b
  }
  b[j] + s * uniroot(function(u) g(u, start), c(t, t2), tol = 1e-13)$root
}
limits <- function(inner, top, b, se, which) {
  lo <- up <- rep(NA, length(b))
  for (j in which) { lo[j] <- walk(inner, top, b, se[j], j, -1); up[j] <- walk(inner, top, b, se[j], j, +1) }
  list(lo = lo, up = up)
}
# Firth's fit by brglm2, polished by full Newton steps (the Hessian by
# optimHess) until no step is 1e-10 of its sd; brglm2's estimates must lie
# within 1e-2 sd of the polished ones (on some tiny sets brglm2 stops short:
# the largest distance, in sd, is printed as `brglm2`). X and y are set from d.
firth_fit <- function(d) {
  X <<- cbind(1, as.matrix(d[, -1])); y <<- d$y
  f <- suppressWarnings(glm(y ~ ., family = binomial, data = d, method = "brglmFit", type = "AS_mean",
                            epsilon = 1e-12, maxit = 10000))
  b <- coef(f)
  for (it in 1:50) {
    H <- optimHess(b, ll_pen, gr_pen, control = list(parscale = scale_of(b))); step <- solve(-H, gr_pen(b)); b <- b + step
    if (max(abs(step) / sqrt(diag(solve(-H)))) < 1e-10) break
  }
  se <- sqrt(diag(solve(crossprod(X * sqrt(plogis(drop(X %*% b)) * plogis(-drop(X %*% b)))))))
  stopifnot(max(abs(b - coef(f)) / se) < 1e-2)
  list(b = b, se = se, brglm2 = max(abs(b - coef(f)) / se))
}
write_set <- function(name, d) write.table(cbind(seq_len(nrow(d)), d[, -1], d$y), name, row.names = FALSE,
                                            col.names = FALSE)
report <- function(name, d, diverging, penalised_limits = TRUE) {
  f <- firth_fit(d); b <- f$b; se <- f$se
  if (!penalised_limits) cat(sprintf("[%s]\nfirth_b = {%s}\nfirth_se = {%s}\n", name, fmt(b), fmt(se)))
  if (penalised_limits) {
  L <- limits(pen_inner, ll_pen(b), b, se, seq_along(b))
  pv <- sapply(seq_along(b), function(j) pchisq(max(0, 2 * (ll_pen(b) - pen_inner(j, 0, b)$v)), 1,
                                                lower.tail = FALSE))
  cat(sprintf("[%s]\nfirth_b = {%s}\nfirth_se = {%s}\nfirth_lower = {%s}\nfirth_upper = {%s}\nfirth_p = {%s}\n",
              name, fmt(b), fmt(se), fmt(L$lo), fmt(L$up), fmt(pv)))
  }
  # Plain: the top is the supremum, reached by glm from the Firth estimates.
  g <- suppressWarnings(glm.fit(X, y, start = b, family = binomial(), control = list(epsilon = 1e-14, maxit = 200)))
  bt <- g$coefficients; top <- ll_plain(bt)
  keep <- setdiff(seq_along(b), diverging)
  if (length(keep) == 0) return(invisible())
  P <- limits(plain_inner, top, bt, se, keep)  # steps of Firth's se / 25
  cat(sprintf("profile_lower = {%s}\nprofile_upper = {%s}\n", fmt(P$lo), fmt(P$up)))
}

set.seed(32)
n <- 20  # 1: complete, 4 coefficients: y = 1 exactly where x1 + x2 / 100 - 50 x3 > 0
d <- data.frame(x1 = round(rnorm(n), 3), x2 = round(100 * rnorm(n), 1), x3 = round(0.01 * runif(n), 5))
d <- cbind(y = as.numeric(d$x1 + d$x2 / 100 - 50 * d$x3 > 0), d)
write_set("set1.dat", d); report("set1", d, 1:4)

n <- 40  # 2: quasi-complete, 5 coefficients: every row with g = 1 has y = 1
d <- data.frame(g = rbinom(n, 1, 0.25), x1 = round(1000 * rnorm(n)), x2 = round(0.001 * rnorm(n), 6),
                x3 = round(rnorm(n), 3))
d <- cbind(y = as.numeric(runif(n) < plogis(0.3 + d$x1 / 1000 - 500 * d$x2)), d)
d$y[d$g == 1] <- 1
write_set("set2.dat", d); report("set2", d, c(2))

n <- 30  # 3: complete, 6 coefficients
d <- data.frame(x1 = round(rnorm(n), 3), x2 = round(10 * rnorm(n), 2), x3 = round(0.1 * rnorm(n), 4),
                x4 = round(1000 * runif(n)), x5 = round(0.01 * rnorm(n), 5))
d <- cbind(y = as.numeric(d$x1 - d$x2 / 10 + 5 * d$x3 + (d$x4 - 500) / 400 + 30 * d$x5 > 0), d)
write_set("set3.dat", d); report("set3", d, 1:6)

n <- 60  # 4: quasi-complete, 8 coefficients: every row with g1 = 1 has y = 0
d <- data.frame(g1 = rbinom(n, 1, 0.2), g2 = rbinom(n, 1, 0.5), x1 = round(rnorm(n), 3),
                x2 = round(100 * rnorm(n), 1), x3 = round(0.001 * rnorm(n), 6), x4 = round(rnorm(n), 3),
                x5 = round(1000 * rnorm(n)))
d <- cbind(y = as.numeric(runif(n) < plogis(-0.2 + 0.8 * d$g2 + d$x1 + d$x2 / 100 + 300 * d$x3)), d)
d$y[d$g1 == 1] <- 0
write_set("set4.dat", d); report("set4", d, c(2))

n <- 50  # 5: quasi-complete, 7 coefficients: a category (c2, c3 dummies) whose level 3 has y = 1 only
cat3 <- sample(1:3, n, replace = TRUE, prob = c(0.4, 0.4, 0.2))
d <- data.frame(c2 = as.numeric(cat3 == 2), c3 = as.numeric(cat3 == 3), x1 = round(0.01 * rnorm(n), 5),
                x2 = round(1000 * rnorm(n)), x3 = round(rnorm(n), 3), x4 = round(100 * runif(n), 1))
d <- cbind(y = as.numeric(runif(n) < plogis(-0.5 + 0.7 * d$c2 + 80 * d$x1 + d$x3)), d)
d$y[d$c3 == 1] <- 1
write_set("set5.dat", d); report("set5", d, c(3))

# Two fixtures of the driver's tests: quasi (column 3 positive only in rows
# of choice 1, values up to 5000; its penalised profiles have two maxima in
# column 3, where the Newton continuation here fails: no penalised limits)
# and separated (complete separation).
for (name in c("quasi", "separated")) {
  f <- read.table(file.path("..", name, paste0(name, ".dat")))
  d <- data.frame(y = f[, ncol(f)], f[, 2:(ncol(f) - 1)])
  report(name, d, if (name == "quasi") 3 else 1:3, name != "quasi")
}

# The two-row data set.
f <- firth_fit(data.frame(y = c(0, 1), x = c(0, 1)))
cat(sprintf("[two]\nfirth_b = {%s}\nfirth_se = {%s}\n", fmt(f$b), fmt(f$se)))

# 30 tiny data sets: 3 to 8 rows, two covariates rounded to one decimal.
tiny <- NULL; cat("[tiny]\n")
for (s in 1:30) {
  n <- sample(3:8, 1)
  repeat {
    d <- data.frame(x1 = round(rnorm(n), 1), x2 = round(2 * rnorm(n), 1))
    d <- cbind(y = rbinom(n, 1, 0.5), d)
    if (sum(d$y) > 0 && sum(d$y) < n && qr(cbind(1, d$x1, d$x2))$rank == 3) break
  }
  tiny <- rbind(tiny, cbind(s, seq_len(n), d$x1, d$x2, d$y))
  f <- firth_fit(d)
  cat(sprintf("%d: %s | %s | brglm2 %.1e\n", s, fmt(f$b), fmt(f$se), f$brglm2))
}
write.table(tiny, "tiny.dat", row.names = FALSE, col.names = FALSE)

# biopsy: malignant against benign on V1..V9, 683 complete cases.
b <- na.omit(biopsy)
d <- data.frame(y = as.numeric(b$class == "malignant"), b[, paste0("V", 1:9)])
write.table(cbind(seq_len(nrow(d)), d[, -1], d$y), "biopsy.dat", row.names = FALSE, col.names = FALSE)
f <- firth_fit(d)
g <- glm(y ~ ., family = binomial, data = d, control = list(epsilon = 1e-14, maxit = 100))
cat(sprintf("[biopsy]\n// glm converged: %s, log-likelihood %s\nfirth_b = {%s}\nfirth_se = {%s}\n",
            g$converged, fmt(logLik(g)), fmt(f$b), fmt(f$se)))
