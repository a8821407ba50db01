# Independent values for the marginal effects, likelihood-ratio tests and
# predictions of the course sections (tests/test_course.cpp), from R's glm:
# its coefficients and covariance matrix, central differences for every
# derivative (of P with respect to a covariate, and of each effect with
# respect to the coefficients for the delta method), anova(..., test = "LRT")
# and predict(..., se.fit = TRUE) on the link scale.
#
# The program reports its fit where its Newton-Raphson iterations from b = 0
# stop (|LL change| <= 1e-4): the log-likelihood LL_rep and the inverse
# information V_rep at the start of the converging step, the coefficients
# b_new at its end. These differ from glm's values at the maximum by about
# 1e-4 to 1e-3 relative in a standard error. So each number is printed twice: "glm"
# at glm's maximum, and "at" with b_new, V_rep and LL_rep of the same
# iterations run here (stopifnot holds the two together); the test holds the
# program to the second tightly.
# Run from this folder: Rscript course_oracle.R
# Writes mtcars.dat (ID mpg wt am vs, the published mtcars data), the rows to
# predict grades-new.dat and mtcars-new.dat, and prints the numbers the test
# holds (kept in course_oracle.txt).
options(digits = 15)
z975 <- 1.959964

read_grades <- function() {
  d <- read.table("../../../../examples/grades/grades.dat")
  names(d) <- c("ID", "GPA", "TUCE", "PSI", "GRADE")
  d
}
make_mtcars <- function() {
  d <- data.frame(ID = 1:32, mpg = mtcars$mpg, wt = mtcars$wt, am = mtcars$am, vs = mtcars$vs)
  write.table(d, "mtcars.dat", row.names = FALSE, col.names = FALSE)
  d
}

source("newton.R")
at_stop <- function(fit) {
  n <- newton(model.matrix(fit), fit$y)
  names(n$b) <- names(coef(fit))
  stopifnot(abs(n$LL - as.numeric(logLik(fit))) < 1e-4, abs(n$b - coef(fit)) < 1e-4 * (1 + abs(coef(fit))),
            abs(sqrt(diag(n$V)) / sqrt(diag(vcov(fit))) - 1) < 1e-2)
  n
}

# P at the covariate rows Z (a matrix) for coefficients b (intercept first).
prob <- function(b, Z) plogis(drop(cbind(1, Z) %*% b))

# The effect of covariate j: the change from 0 to 1 for a 0/1 covariate,
# else the central difference of P; averaged over the rows of Z.
effect <- function(b, Z, j, binary) {
  if (binary) {
    Z1 <- Z; Z1[, j] <- 1
    Z0 <- Z; Z0[, j] <- 0
    return(mean(prob(b, Z1) - prob(b, Z0)))
  }
  h <- 1e-4 * max(1, abs(mean(Z[, j])))
  Zp <- Z; Zp[, j] <- Zp[, j] + h
  Zm <- Z; Zm[, j] <- Zm[, j] - h
  mean((prob(b, Zp) - prob(b, Zm)) / (2 * h))
}

# Effect and delta-method standard error (gradient by central differences).
with_se <- function(b, V, Z, j, binary) {
  e <- effect(b, Z, j, binary)
  g <- sapply(seq_along(b), function(i) {
    h <- 1e-4 * max(1, abs(b[i]))
    bp <- b; bp[i] <- bp[i] + h
    bm <- b; bm[i] <- bm[i] - h
    (effect(bp, Z, j, binary) - effect(bm, Z, j, binary)) / (2 * h)
  })
  c(effect = e, se = sqrt(drop(t(g) %*% V %*% g)))
}

margins <- function(name, fit, Z) {
  n <- at_stop(fit)
  Zbar <- matrix(colMeans(Z), nrow = 1)
  for (j in seq_len(ncol(Z))) {
    binary <- all(Z[, j] %in% c(0, 1))
    for (how in c("glm", "at")) {
      b <- if (how == "glm") coef(fit) else n$b
      V <- if (how == "glm") vcov(fit) else n$V
      ame <- with_se(b, V, Z, j, binary)
      mem <- with_se(b, V, Zbar, j, binary)
      cat(sprintf("%s %s margins %s binary=%d AME %.10g %.10g MEM %.10g %.10g\n", name, how, colnames(Z)[j],
                  binary, ame[1], ame[2], mem[1], mem[2]))
    }
  }
}

lr_test <- function(name, full, reduced) {
  a <- anova(reduced, full, test = "LRT")
  dropped <- paste(setdiff(names(coef(full)), names(coef(reduced))), collapse = ",")
  cat(sprintf("%s glm LRT drop %s: LL %.10g LL0 %.10g LR %.10g df %d p %.10g\n", name, dropped,
              as.numeric(logLik(full)), as.numeric(logLik(reduced)), a$Deviance[2], a$Df[2], a[["Pr(>Chi)"]][2]))
  LL <- at_stop(full)$LL
  LL0 <- if (length(coef(reduced)) == 0) sum(dbinom(reduced$y, 1, 0.5, log = TRUE)) else at_stop(reduced)$LL
  LR <- 2 * (LL - LL0)
  cat(sprintf("%s at LRT drop %s: LL %.10g LL0 %.10g LR %.10g df %d p %.10g\n", name, dropped, LL, LL0, LR,
              a$Df[2], pchisq(LR, a$Df[2], lower.tail = FALSE)))
}

predictions <- function(name, fit, newdata) {
  pr <- predict(fit, newdata, se.fit = TRUE, type = "link")
  n <- at_stop(fit)
  X <- model.matrix(delete.response(terms(fit)), newdata)
  eta <- drop(X %*% n$b)
  se <- sqrt(rowSums((X %*% n$V) * X))
  stopifnot(abs(eta - pr$fit) < 1e-4, abs(se / pr$se.fit - 1) < 1e-2)
  for (i in seq_len(nrow(newdata))) {
    cat(sprintf("%s glm predict id %d p %.10g lower %.10g upper %.10g\n", name, newdata$ID[i], plogis(pr$fit[i]),
                plogis(pr$fit[i] - z975 * pr$se.fit[i]), plogis(pr$fit[i] + z975 * pr$se.fit[i])))
    cat(sprintf("%s at predict id %d p %.10g lower %.10g upper %.10g\n", name, newdata$ID[i], plogis(eta[i]),
                plogis(eta[i] - z975 * se[i]), plogis(eta[i] + z975 * se[i])))
  }
}

g <- read_grades()
fg <- glm(GRADE ~ GPA + TUCE + PSI, family = binomial, data = g, control = glm.control(epsilon = 1e-14))
margins("grades", fg, as.matrix(g[, c("GPA", "TUCE", "PSI")]))
lr_test("grades", fg, glm(GRADE ~ GPA, family = binomial, data = g, control = glm.control(epsilon = 1e-14)))
for (drop in c("GPA", "TUCE", "PSI")) {
  keep <- setdiff(c("GPA", "TUCE", "PSI"), drop)
  lr_test("grades", fg, glm(reformulate(keep, "GRADE"), family = binomial, data = g,
                            control = glm.control(epsilon = 1e-14)))
}
# new.dat: rows laid out like grades.dat (the GRADE column is not used)
# (the last row's GPA is not a number: its prediction is NA)
new <- data.frame(ID = c(101, 102, 103, 104, 105), GPA = c(2.0, 3.0, 3.5, 4.0, NaN), TUCE = c(15, 20, 25, 30, 25),
                  PSI = c(0, 1, 0, 1, 1), GRADE = 0)
write.table(new, "grades-new.dat", row.names = FALSE, col.names = FALSE, na = "nan")
predictions("grades", fg, new[1:4, ])

m <- make_mtcars()
fm <- glm(vs ~ mpg + wt + am, family = binomial, data = m, control = glm.control(epsilon = 1e-14))
margins("mtcars", fm, as.matrix(m[, c("mpg", "wt", "am")]))
lr_test("mtcars", fm, glm(vs ~ mpg, family = binomial, data = m, control = glm.control(epsilon = 1e-14)))
lr_test("mtcars", fm, glm(vs ~ 1, family = binomial, data = m, control = glm.control(epsilon = 1e-14)))
lr_test("mtcars", fm, glm(vs ~ mpg + wt, family = binomial, data = m, control = glm.control(epsilon = 1e-14)))
write.table(m[c(1, 3, 19, 32), ], "mtcars-new.dat", row.names = FALSE, col.names = FALSE)
predictions("mtcars", fm, m[c(1, 3, 19, 32), ])
