# Independent values for the level of the limits (LEVEL), the covariance
# and correlation matrices (VCOV) and linear combinations (LINCOM)
# (tests/test_infer.cpp). glm converged to 1e-14; V the inverse information
# at b itself; Wald limits b -+ qnorm((1 + level) / 2) se; profile limits by
# root finding on refits with b_j x_j as an offset; prediction limits from
# predict(type = "link", se.fit = TRUE); combinations g'b with variance
# g'Vg written out by hand.
#   titanic: the Titanic passengers (examples/titanic), survived on
#            sex * age + passengerClass;
#   rossi:   carData's Rossi (432 rows), arrest on age + age^2 + fin + prio;
#   grades:  the grades data (examples/grades), GRADE on GPA + TUCE + PSI;
#   bacteria: MASS's bacteria, y on trt + week, clustered by ID.
# Run from this folder: Rscript infer.R > infer_oracle.txt
# Each line: tag, kind, name and values, separated by tabs.
options(digits = 15)
out <- function(...) cat(paste(..., sep = "\t"), "\n", sep = "")
num <- function(v) paste(sprintf("%.10g", v), collapse = " ")

analyse <- function(tag, d, f, name_map, level, lincoms, new = NULL, profile = FALSE, robust = FALSE,
                    cluster = NULL) {
  fit <- glm(f, family = binomial, data = d, control = glm.control(epsilon = 1e-14, maxit = 100))
  stopifnot(fit$converged)
  b <- coef(fit); X <- model.matrix(fit); y <- fit$y; P <- plogis(drop(X %*% b))
  V <- solve(crossprod(X * sqrt(P * (1 - P))))
  if (robust) {
    # SE=ROBUST: sandwich's HC0 clustered by row with the adjustment n/(n - 1),
    # and the same written out: V B V n / (n - 1), B the sum of the scores' products.
    n <- nrow(X); S <- X * (y - P)
    Vr <- V %*% crossprod(S) %*% V * n / (n - 1)
    Vs <- sandwich::vcovCL(fit, cluster = seq_len(n), type = "HC0", cadjust = TRUE)
    stopifnot(max(abs(Vr - Vs) / sqrt(diag(Vr) %o% diag(Vr))) < 1e-7)
    ct <- lmtest::coeftest(fit, vcov. = Vs)
    stopifnot(max(abs(ct[, 2] / sqrt(diag(Vr)) - 1)) < 1e-7)
    V <- Vr
  }
  if (!is.null(cluster)) {
    # SE=CLUSTER: sandwich's HC0 clustered by the column with the adjustment
    # G/(G - 1), and the same written out: B the sum over the groups of the
    # products of their score sums.
    S <- rowsum(X * (y - P), cluster); G <- nrow(S)
    Vc <- V %*% crossprod(S) %*% V * G / (G - 1)
    Vs <- sandwich::vcovCL(fit, cluster = cluster, type = "HC0", cadjust = TRUE)
    stopifnot(max(abs(Vc - Vs) / sqrt(diag(Vc) %o% diag(Vc))) < 1e-7)
    ct <- lmtest::coeftest(fit, vcov. = Vs)
    stopifnot(max(abs(ct[, 2] / sqrt(diag(Vc)) - 1)) < 1e-7)
    V <- Vc
  }
  names(b) <- name_map(names(b)); dimnames(V) <- list(names(b), names(b))
  out(tag, "names", "", paste(names(b), collapse = "|"))
  se <- sqrt(diag(V)); zl <- qnorm((1 + level / 100) / 2)
  for (j in seq_along(b))
    out(tag, "coef", names(b)[j], num(c(b[j], se[j], b[j] / se[j], 2 * pnorm(-abs(b[j] / se[j])),
                                         b[j] - zl * se[j], b[j] + zl * se[j])))
  out(tag, "z", level, num(zl))
  for (i in seq_along(b)) out(tag, "vcov", names(b)[i], num(V[i, ]))
  C <- cov2cor(V)
  for (i in seq_along(b)) out(tag, "cor", names(b)[i], num(C[i, ]))
  for (text in names(lincoms)) {
    g <- setNames(rep(0, length(b)), names(b))
    for (k in names(lincoms[[text]])) g[k] <- g[k] + lincoms[[text]][[k]]
    e <- sum(g * b); s <- sqrt(drop(t(g) %*% V %*% g)); z <- e / s
    out(tag, "lincom", text, num(c(e, s, z, 2 * pnorm(-abs(z)), e - zl * s, e + zl * s,
                                   exp(e), exp(e - zl * s), exp(e + zl * s))))
  }
  if (profile) {
    LL <- as.numeric(logLik(fit)); crit <- qchisq(level / 100, 1)
    dev_at <- function(j, v) {
      off <- v * X[, j]
      r <- glm.fit(X[, -j, drop = FALSE], y, family = binomial(), offset = off,
                   control = glm.control(epsilon = 1e-14, maxit = 100))
      2 * (LL - (sum(y * (X[, -j, drop = FALSE] %*% r$coefficients + off)) -
                 sum(log1p(exp(X[, -j, drop = FALSE] %*% r$coefficients + off))))) - crit
    }
    for (j in seq_along(b)) {
      lo <- uniroot(function(v) dev_at(j, v), c(b[j] - 10 * se[j], b[j]), tol = 1e-12 * se[j])$root
      hi <- uniroot(function(v) dev_at(j, v), c(b[j], b[j] + 10 * se[j]), tol = 1e-12 * se[j])$root
      out(tag, "profile", names(b)[j], num(c(lo, hi)))
    }
  }
  if (!is.null(new)) {
    Xn <- model.matrix(delete.response(terms(fit)), new, xlev = fit$xlevels)
    eta <- drop(Xn %*% b); s <- sqrt(rowSums((Xn %*% V) * Xn))
    keep <- as.integer(rownames(Xn))
    for (k in seq_along(eta))
      out(tag, "predict", new[keep[k], 1], num(c(plogis(eta[k]), plogis(eta[k] - zl * s[k]), plogis(eta[k] + zl * s[k]))))
  }
}

titanic_names <- function(n) {
  n[n == "(Intercept)"] <- "Intercept"
  n <- sub("^sexmale", "sex=male", n); n <- sub("passengerClass", "passengerClass=", n); n
}
t <- read.csv("titanic.csv", stringsAsFactors = TRUE)
t <- t[!is.na(t$age), ]
t$y <- as.integer(t$survived == "yes")
new <- read.csv("new-passengers.csv", stringsAsFactors = FALSE)
new$sex <- factor(new$sex, levels(t$sex))
new <- new[new$passengerClass %in% levels(t$passengerClass), ]
new$passengerClass <- factor(new$passengerClass, levels(t$passengerClass))
new <- new[!is.na(new$age), ]
rownames(new) <- NULL
tl <- list("age + sex=male:age" = list(age = 1, "sex=male:age" = 1),
           "sex=male + 40*age:sex=male" = list("sex=male" = 1, "sex=male:age" = 40),
           "passengerClass=3rd - passengerClass=2nd" = list("passengerClass=3rd" = 1, "passengerClass=2nd" = -1),
           "-0.5*age + 2*age" = list(age = 1.5))
analyse("titanic90", t, y ~ sex * age + passengerClass, titanic_names, 90, tl, new, profile = TRUE)
analyse("titanic95", t, y ~ sex * age + passengerClass, titanic_names, 95, tl)

analyse("titanicrobust", t, y ~ sex * age + passengerClass, titanic_names, 95, tl, new, robust = TRUE)

analyse("titanicclass", t, y ~ sex * age, titanic_names, 95, tl[1:2], new, cluster = t$passengerClass)

r <- read.csv("rossi.csv", stringsAsFactors = TRUE)
rossi_names <- function(n) {
  n[n == "(Intercept)"] <- "Intercept"; n <- sub("I\\(age\\^2\\)", "age^2", n); sub("^finyes", "fin=yes", n)
}
analyse("rossi99", r, arrest ~ age + I(age^2) + fin + prio, rossi_names, 99,
        list("age + 60*age^2" = list(age = 1, "age^2" = 60), "fin=yes - prio" = list("fin=yes" = 1, prio = -1)),
        profile = TRUE)
analyse("rossirobust", r, arrest ~ age + I(age^2) + fin + prio, rossi_names, 90,
        list("age + 60*age^2" = list(age = 1, "age^2" = 60), "fin=yes - prio" = list("fin=yes" = 1, prio = -1)),
        robust = TRUE)

# MASS's bacteria (220 visits of 50 children; bacteria.csv written from it
# once): presence of H. influenzae on the treatment and the week, the
# visits clustered by the child (ID).
b <- read.csv("bacteria.csv", stringsAsFactors = TRUE)
b$trt <- relevel(b$trt, "drug")
bacteria_names <- function(n) {
  n[n == "(Intercept)"] <- "Intercept"; n <- sub("^trt", "trt=", n); n
}
analyse("bacteriaid", b, y ~ trt + week, bacteria_names, 95,
        list("trt=placebo - trt=drug+" = list("trt=placebo" = 1, "trt=drug+" = -1)), cluster = b$ID)

g <- read.table("grades.dat", col.names = c("id", "gpa", "tuce", "psi", "grade"))
grades_names <- function(n) {
  n[n == "(Intercept)"] <- "Intercept"; n[n == "gpa"] <- "Col. No. 2"; n[n == "tuce"] <- "Col. No. 3"
  n[n == "psi"] <- "Col. No. 4"; n
}
analyse("grades80", g, grade ~ gpa + tuce + psi, grades_names, 80,
        list("2 + 0.1*3" = list("Col. No. 2" = 1, "Col. No. 3" = 0.1), "4 - 2" = list("Col. No. 4" = 1, "Col. No. 2" = -1)))
analyse("grades4", g, grade ~ gpa + tuce, grades_names, 95, list(), cluster = g$psi)

# Likelihood-ratio tests of single terms and of a main effect alone: the
# model's columns dropped from its model matrix (so that dropping age keeps
# the columns sex=male:age and age^2 as they are).
fit <- glm(y ~ sex * age + I(age^2) + passengerClass, family = binomial, data = t,
           control = glm.control(epsilon = 1e-14, maxit = 100))
X <- model.matrix(fit); LL <- as.numeric(logLik(fit))
drops <- list("sex:age" = "sexmale:age", "age:sex=male" = "sexmale:age", "age^2" = "I(age^2)", "[age]" = "age",
              "[sex]" = "sexmale", "[passengerClass]" = c("passengerClass2nd", "passengerClass3rd"),
              "age" = c("age", "sexmale:age", "I(age^2)"), "passengerClass=2nd" = "passengerClass2nd")
for (item in names(drops)) {
  keep <- setdiff(colnames(X), drops[[item]])
  r <- glm.fit(X[, keep], fit$y, family = binomial(), control = glm.control(epsilon = 1e-14, maxit = 100))
  eta <- drop(X[, keep] %*% r$coefficients)
  LLw <- sum(fit$y * eta - log1p(exp(eta)))
  df <- length(drops[[item]])
  out("titanic", "test", item, num(c(LL, LLw, 2 * (LL - LLw), df, pchisq(2 * (LL - LLw), df, lower.tail = FALSE))))
}

# Firth's penalised fit at LEVEL=80 on the grades data: brglm2's estimates,
# and the limits where twice the fall of the penalised log-likelihood's
# profile reaches qchisq(0.8, 1) (the profile by Newton steps on the
# modified score, as in ../penalised.R, whose functions are sourced).
suppressMessages(library(brglm2))
f <- glm(grade ~ gpa + tuce + psi, family = binomial, data = g, method = "brglmFit", type = "AS_mean",
         control = list(epsilon = 1e-14, maxit = 200))
X <- model.matrix(f); y <- g$grade; b <- coef(f); se <- sqrt(diag(vcov(f)))
fmt <- function(v) ""
src <- readLines("../penalised.R")
eval(parse(text = src[seq_len(grep("^top <- pen_ll", src) - 1)]))
top <- pen_ll(b); q <- qchisq(0.8, 1)
for (j in seq_len(ncol(X))) {
  h <- function(c) 2 * (top - pen_profile(j, c)) - q
  lo <- uniroot(h, c(b[j] - 2 * se[j], b[j]), extendInt = "downX", tol = 1e-11)$root
  up <- uniroot(h, c(b[j], b[j] + 2 * se[j]), extendInt = "upX", tol = 1e-11)$root
  out("grades80", "firth", grades_names(names(b))[j], num(c(b[j], se[j], lo, up)))
}

# AT: the average marginal effects with a column set to a value in every
# row, by hand: a category's level from its reference, P(x1'b) - P(x0'b)
# with gradient w1 x1 - w0 x0; a number's derivative w b'd, d = dx/dz (a
# central difference of the model matrix, exact for terms of degree two at
# most), with gradient w d + (b'd) w (1 - 2P) x; means over the rows,
# standard errors sqrt(g'Vg) with V the inverse information.
fit <- glm(y ~ sex * age + passengerClass, family = binomial, data = t,
           control = glm.control(epsilon = 1e-14, maxit = 100))
b <- coef(fit); X <- model.matrix(fit); P <- fitted(fit)
V <- solve(crossprod(X * sqrt(P * (1 - P))))
mm <- function(d) model.matrix(~ sex * age + passengerClass, d)
ame <- function(d0, d1) {  # a discrete change from d0 to d1
  X0 <- mm(d0); X1 <- mm(d1); P0 <- plogis(drop(X0 %*% b)); P1 <- plogis(drop(X1 %*% b))
  g <- colMeans(X1 * (P1 * (1 - P1)) - X0 * (P0 * (1 - P0)))
  c(mean(P1 - P0), sqrt(drop(t(g) %*% V %*% g)))
}
slope <- function(d) {  # the derivative in age
  up <- d; up$age <- up$age + 1; down <- d; down$age <- down$age - 1
  D <- (mm(up) - mm(down)) / 2; Xd <- mm(d); Pd <- plogis(drop(Xd %*% b)); w <- Pd * (1 - Pd); bd <- drop(D %*% b)
  g <- colMeans(D * w + Xd * (bd * w * (1 - 2 * Pd)))
  c(mean(w * bd), sqrt(drop(t(g) %*% V %*% g)))
}
set <- function(d, col, v) { d[[col]] <- if (is.factor(d[[col]])) factor(v, levels(d[[col]])) else v; d }
for (cl in levels(t$passengerClass)) {
  d <- set(t, "passengerClass", cl)
  out("titanicat", paste0("passengerClass=", cl), "sex=male", num(ame(set(d, "sex", "female"), set(d, "sex", "male"))))
  out("titanicat", paste0("passengerClass=", cl), "age", num(slope(d)))
}
for (a in c(20, 40)) {
  d <- set(t, "age", a)
  out("titanicat", paste0("age=", a), "sex=male", num(ame(set(d, "sex", "female"), set(d, "sex", "male"))))
  for (cl in c("2nd", "3rd"))
    out("titanicat", paste0("age=", a), paste0("passengerClass=", cl),
        num(ame(set(d, "passengerClass", "1st"), set(d, "passengerClass", cl))))
}

# AT on the numeric grades file: GPA's and TUCE's derivatives with PSI
# (column 4) set to 0 and to 1 in every row (d fixed: the coefficient's unit vector).
fit <- glm(grade ~ gpa + tuce + psi, family = binomial, data = g, control = glm.control(epsilon = 1e-14, maxit = 100))
b <- coef(fit); X <- model.matrix(fit); P <- fitted(fit)
V <- solve(crossprod(X * sqrt(P * (1 - P))))
for (v in 0:1) {
  Xv <- X; Xv[, "psi"] <- v; Pv <- plogis(drop(Xv %*% b)); w <- Pv * (1 - Pv)
  for (j in 2:3) {
    d <- replace(rep(0, 4), j, 1)
    gr <- colMeans(outer(w, d) + Xv * (b[j] * w * (1 - 2 * Pv)))
    out("gradesat", paste0("Col. No. 4=", v), grades_names(names(b))[j],
        num(c(mean(w) * b[j], sqrt(drop(t(gr) %*% V %*% gr)))))
  }
}
