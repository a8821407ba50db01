# Independent values for every number of the added sections at the
# converged maximum-likelihood point (tests/test_course.cpp,
# Course.AddedSectionsAgreeWithRAtTheMaximum): glm converged to 1e-14, Wald
# limits of confint.default, likelihood-ratio tests of anova, predictions
# of predict(type = "link", se.fit = TRUE), profile limits by root finding
# on glm fits with an offset, the area under the ROC curve, the Brier score,
# Hosmer-Lemeshow groups of type 7 deciles, and marginal effects by the delta
# method with their gradients written out by hand.
#   diamonds: ggplot2's diamonds (53,940 rows), the cut Ideal on
#             carat * color + clarity + depth + table (diamonds.prg);
#   rossi:    carData's Rossi (432 rows), arrest on age + age^2 + fin + race +
#             wexp + mar + paro + prio (rossi.prg).
# The CSV files were written from those packages by the lines at the end.
# Run from this folder: Rscript point.R > point_oracle.txt
options(digits = 15)
z975 <- qnorm(0.975)
out <- function(...) cat(sprintf(...), "\n", sep = "")

analyse <- function(tag, d, f, yname, numbers, categories, new, tests, profile) {
  fit <- glm(f, family = binomial, data = d, control = glm.control(epsilon = 1e-14, maxit = 100))
  stopifnot(fit$converged)
  # P formed without glm's clamp of eta at -+30, as the program forms it.
  # V is the inverse information at b itself (glm's vcov holds the weights
  # of the iterate before, some 1e-10 away), the limits b -+ z se.
  b <- coef(fit); X <- model.matrix(fit); y <- fit$y; P <- plogis(drop(X %*% b))
  V <- solve(crossprod(X * sqrt(P * (1 - P))))
  stopifnot(abs(sqrt(diag(V)) / sqrt(diag(vcov(fit))) - 1) < 1e-7)
  tt <- delete.response(terms(fit))
  X_of <- function(data) model.matrix(tt, data, xlev = fit$xlevels)
  # The program's names of the regressors: "fin=yes", "age^2", "carat:color=E".
  name <- colnames(X)
  name[name == "(Intercept)"] <- "Intercept"
  name <- gsub("I\\((.*)\\^2\\)", "\\1^2", name)
  for (v in categories) name <- gsub(paste0("(^|:)", v, "(?!=)"), paste0("\\1", v, "="), name, perl = TRUE)
  se <- sqrt(diag(V)); z <- b / se; ci <- cbind(b - z975 * se, b + z975 * se)
  stopifnot(abs(ci - confint.default(fit)) < 1e-7 * se)
  for (j in seq_along(b))
    out("%s coef %s %.10g %.10g %.10g %.10g %.10g %.10g", tag, name[j], b[j], se[j], z[j],
        2 * pnorm(-abs(z[j])), ci[j, 1], ci[j, 2])
  LL <- as.numeric(logLik(fit)); n1 <- sum(y); m <- length(y)
  LL0 <- n1 * log(n1 / m) + (m - n1) * log((m - n1) / m)
  chi2 <- 2 * (LL - LL0); df <- length(b) - 1; cs <- 1 - exp(-chi2 / m)
  out("%s model LL %.10g LL0 %.10g chi2 %.10g df %d p %.10g mcfadden %.10g coxsnell %.10g nagelkerke %.10g aic %.10g bic %.10g",
      tag, LL, LL0, chi2, df, pchisq(chi2, df, lower.tail = FALSE), 1 - LL / LL0, cs, cs / (1 - exp(2 * LL0 / m)),
      AIC(fit), BIC(fit))
  # The area under the ROC curve: pairs (1, 0) with the larger P on the 1, ties one half.
  r <- rank(P); auc <- (sum(r[y == 1]) - n1 * (n1 + 1) / 2) / (n1 * (m - n1))
  out("%s auc %.10g brier %.10g", tag, auc, mean((P - y)^2))
  br <- unique(quantile(P, probs = seq(0, 1, 0.1), type = 7))
  g <- cut(P, breaks = br, include.lowest = TRUE)
  hl <- 0
  for (k in levels(g)) {
    i <- which(g == k); o1 <- sum(y[i]); e1 <- sum(P[i]); o0 <- length(i) - o1; e0 <- length(i) - e1
    hl <- hl + (o1 - e1)^2 / e1 + (o0 - e0)^2 / e0
    out("%s hl %d %d %.10g %d %.10g", tag, length(i), o1, e1, o0, e0)
  }
  out("%s hl chi2 %.10g p %.10g", tag, hl, pchisq(hl, 8, lower.tail = FALSE))

  # Marginal effects at b with gradients by hand. A number column's
  # derivative of eta is exact as (eta(z + 1) - eta(z - 1)) / 2 (eta is at
  # most quadratic in it); a category level's effect is the change of P from
  # the reference level.
  shares <- function(v) table(v) / length(v)
  # The regressors at the mean point: number columns at their means, each
  # category at the shares of its levels (the mixture over every combination
  # of levels, exact since each regressor is linear in each category's
  # indicators).
  mean_X <- function(shift = list(), fixed = list()) {
    base <- d[1, , drop = FALSE]
    for (v in numbers) base[[v]] <- mean(d[[v]]) + if (is.null(shift[[v]])) 0 else shift[[v]]
    combos <- list(list(w = 1, row = base))
    for (v in categories) {
      s <- if (is.null(fixed[[v]])) shares(d[[v]]) else setNames(1, fixed[[v]])
      combos <- unlist(lapply(combos, function(cmb) lapply(names(s), function(l) {
        row <- cmb$row; row[[v]] <- factor(l, levels(d[[v]])); list(w = cmb$w * as.numeric(s[l]), row = row) })),
        recursive = FALSE)
    }
    Reduce(`+`, lapply(combos, function(cmb) cmb$w * X_of(cmb$row)))
  }
  effect_rows <- function(X0, X1, dX) {
    # dX: d eta / d z through the regressors (derivative), or NULL (change X0 -> X1).
    if (is.null(dX)) {
      P0 <- plogis(drop(X0 %*% b)); P1 <- plogis(drop(X1 %*% b))
      list(e = mean(P1 - P0), g = colMeans(X1 * (P1 * (1 - P1)) - X0 * (P0 * (1 - P0))))
    } else {
      Pk <- plogis(drop(X0 %*% b)); w <- Pk * (1 - Pk); de <- drop(dX %*% b)
      list(e = mean(w * de), g = colMeans(X0 * (w * (1 - 2 * Pk) * de) + dX * w))
    }
  }
  # Effect, standard error, Z, p-value and limits (formed here, in full
  # precision: a limit near 0 is a difference of larger numbers).
  effect_text <- function(x) {
    s <- sqrt(drop(x$g %*% V %*% x$g))
    sprintf("%.10g %.10g %.10g %.10g %.10g %.10g", x$e, s, x$e / s, 2 * pnorm(-abs(x$e / s)), x$e - z975 * s,
            x$e + z975 * s)
  }
  report <- function(label, ame, mem) out("%s margins %s AME %s MEM %s", tag, label, effect_text(ame), effect_text(mem))
  for (v in numbers) {
    up <- d; up[[v]] <- up[[v]] + 1; down <- d; down[[v]] <- down[[v]] - 1
    dX <- (X_of(up) - X_of(down)) / 2
    s_up <- list(); s_up[[v]] <- 1; s_down <- list(); s_down[[v]] <- -1
    report(v, effect_rows(X_of(d), NULL, dX), effect_rows(mean_X(), NULL, (mean_X(s_up) - mean_X(s_down)) / 2))
  }
  for (v in categories) {
    lv <- levels(d[[v]])
    for (l in lv[-1]) {
      at <- function(level) { e <- d; e[[v]] <- factor(level, lv); X_of(e) }
      f0 <- list(); f0[[v]] <- lv[1]; f1 <- list(); f1[[v]] <- l
      report(paste0(v, "=", l), effect_rows(at(lv[1]), at(l), NULL), effect_rows(mean_X(fixed = f0), mean_X(fixed = f1), NULL))
    }
  }
  for (t in tests) {
    drop <- attr(terms(fit), "term.labels")
    keep <- drop[!sapply(drop, function(term) any(t %in% all.vars(as.formula(paste("~", term)))))]
    f0 <- reformulate(if (length(keep)) keep else "1", response = yname)
    fit0 <- glm(f0, family = binomial, data = d, control = glm.control(epsilon = 1e-14, maxit = 100))
    a <- anova(fit0, fit, test = "LRT")
    out("%s test %s LL %.10g LR %.10g df %d p %.10g", tag, paste(t, collapse = ","), as.numeric(logLik(fit0)),
        a$Deviance[2], a$Df[2], a[["Pr(>Chi)"]][2])
  }
  pr <- predict(fit, newdata = new, type = "link", se.fit = TRUE)
  Xn <- X_of(new)
  stopifnot(abs(sqrt(rowSums((Xn %*% V) * Xn)) / pr$se.fit - 1) < 1e-7)
  pr$se.fit <- sqrt(rowSums((Xn %*% V) * Xn))
  for (i in seq_len(nrow(new)))
    out("%s predict %d %.10g %.10g %.10g", tag, i, plogis(pr$fit[i]), plogis(pr$fit[i] - z975 * pr$se.fit[i]),
        plogis(pr$fit[i] + z975 * pr$se.fit[i]))
  if (profile) {
    # The profile limits: where 2 (LL - LL(b_j fixed)) = qchisq(0.95, 1),
    # each side by uniroot on refits with b_j x_j as an offset.
    crit <- qchisq(0.95, 1)
    dev_at <- function(j, v) {
      ft <- glm.fit(X[, -j, drop = FALSE], y, family = binomial(), offset = v * X[, j],
                    control = glm.control(epsilon = 1e-14, maxit = 100))
      2 * (LL - (-ft$deviance / 2)) - crit
    }
    for (j in seq_along(b)) {
      lo <- uniroot(function(v) dev_at(j, v), c(b[j] - 10 * se[j], b[j]), tol = 1e-12 * se[j])$root
      hi <- uniroot(function(v) dev_at(j, v), c(b[j], b[j] + 10 * se[j]), tol = 1e-12 * se[j])$root
      out("%s profile %s %.10g %.10g", tag, name[j], lo, hi)
    }
  }
}

r <- read.csv("rossi.csv", stringsAsFactors = TRUE)
analyse("rossi", r, arrest ~ age + I(age^2) + fin + race + wexp + mar + paro + prio, "arrest", c("age", "prio"),
        c("fin", "race", "wexp", "mar", "paro"), read.csv("rossi-new.csv", stringsAsFactors = FALSE),
        list("age", "age", "fin", "race", "wexp", "mar", "paro", "prio"), TRUE)

dm <- read.csv("diamonds.csv", stringsAsFactors = TRUE)
dm$ideal <- as.numeric(dm$cut == "Ideal")
analyse("diamonds", dm, ideal ~ carat * color + clarity + depth + table, "ideal", c("carat", "depth", "table"),
        c("color", "clarity"), read.csv("diamonds-new.csv", stringsAsFactors = FALSE), list("color", "carat"), FALSE)

# How the data files were made (ggplot2 3.4, carData 3.0):
#   d <- as.data.frame(ggplot2::diamonds)[, c("carat", "cut", "color", "clarity", "depth", "table")]
#   for (v in c("cut", "color", "clarity")) d[[v]] <- as.character(d[[v]])
#   write.csv(d, "diamonds.csv", row.names = FALSE)
#   write.csv(carData::Rossi[, c("arrest", "age", "fin", "race", "wexp", "mar", "paro", "prio")], "rossi.csv",
#             row.names = FALSE)
