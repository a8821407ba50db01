# Independent values for the marginal effects and predictions of data
# files read as tables, with products, powers and categories
# (tests/test_course.cpp, Course.TableMarginsAndPredictionsAgreeWithR): the
# Titanic passengers of tests/data/csv/titanic.csv, survived on sex*age +
# age^2 + passengerClass; and the grades of grades_semicolon.csv on
# GPA*PSI + TUCE^2 (PSI a 0/1 column inside a product).
#
# Everything is computed through R's own formula machinery: the regressors
# of any point come from model.matrix of the formula, so the products,
# powers and dummy columns are R's, not the program's. Derivatives are
# central differences, standard errors the delta method with a gradient by
# central differences, at the maximum of the likelihood (glm converged to
# 1e-14: coef and vcov), the converged point the program's added sections
# use.
# The point of the effects at the means: age at its mean, each category at
# the shares of its levels; R has no factor at shares, so the regressors
# there are the mixture over every combination of levels weighted by the
# product of their shares (exact, since every regressor is linear in the
# indicators of each category).
# Run from this folder: Rscript table_oracle.R > table_oracle.txt
options(digits = 15)
z975 <- 1.959964

d <- read.csv("../../csv/titanic.csv", stringsAsFactors = FALSE)
d <- d[complete.cases(d[, c("survived", "sex", "age", "passengerClass")]), ]
d$y <- as.numeric(d$survived == "yes")
d$sex <- factor(d$sex)
d$passengerClass <- factor(d$passengerClass)
f <- y ~ sex * age + I(age^2) + passengerClass
fit <- glm(f, family = binomial, data = d, control = glm.control(epsilon = 1e-14))
tt <- delete.response(terms(fit))

source("newton.R")
n <- newton(model.matrix(fit), fit$y)
stopifnot(abs(n$b - coef(fit)) < 1e-3 * (1 + abs(coef(fit))))
n <- list(b = coef(fit), V = vcov(fit), LL = as.numeric(logLik(fit)))
cat(sprintf("titanic LL %.10g rows %d\n", n$LL, nrow(d)))

X_of <- function(data) model.matrix(tt, data, xlev = fit$xlevels)
# P at data (a data frame, or a list of data frames with weights: the
# mixture of their regressors).
P_at <- function(b, data) {
  if (is.data.frame(data)) return(plogis(drop(X_of(data) %*% b)))
  X <- Reduce(`+`, Map(function(w, part) w * X_of(part), data$w, data$parts))
  plogis(drop(X %*% b))
}
# The mean point: age at its mean, the categories at their shares.
shares <- function(v) table(v) / length(v)
mean_point <- function(age_shift = 0, sex = NULL, klass = NULL) {
  s_sex <- if (is.null(sex)) shares(d$sex) else setNames(1, sex)
  s_cls <- if (is.null(klass)) shares(d$passengerClass) else setNames(1, klass)
  w <- c(); parts <- list()
  for (a in names(s_sex)) for (k in names(s_cls)) {
    w <- c(w, as.numeric(s_sex[a]) * as.numeric(s_cls[k]))
    parts[[length(parts) + 1]] <- data.frame(sex = factor(a, levels(d$sex)), age = mean(d$age) + age_shift,
                                             passengerClass = factor(k, levels(d$passengerClass)))
  }
  list(w = w, parts = parts)
}
with_level <- function(data, column, level) { data[[column]] <- factor(level, levels(d[[column]])); data }

effects <- list(
  age = list(ame = function(b) { h <- 1e-4 * mean(d$age)
             dp <- d; dp$age <- dp$age + h; dm <- d; dm$age <- dm$age - h
             mean((P_at(b, dp) - P_at(b, dm)) / (2 * h)) },
             mem = function(b) { h <- 1e-4 * mean(d$age)
             (P_at(b, mean_point(h)) - P_at(b, mean_point(-h))) / (2 * h) }),
  "sex=male" = list(ame = function(b) mean(P_at(b, with_level(d, "sex", "male")) - P_at(b, with_level(d, "sex", "female"))),
                    mem = function(b) P_at(b, mean_point(sex = "male")) - P_at(b, mean_point(sex = "female"))))
for (k in c("2nd", "3rd")) local({
  level <- k
  effects[[paste0("passengerClass=", level)]] <<- list(
    ame = function(b) mean(P_at(b, with_level(d, "passengerClass", level)) - P_at(b, with_level(d, "passengerClass", "1st"))),
    mem = function(b) P_at(b, mean_point(klass = level)) - P_at(b, mean_point(klass = "1st")))
})
# Each coefficient's step moves the linear predictor by at most 1e-4 (a
# step relative to the coefficient would move it by 0.06 through age^2).
X_fit <- model.matrix(fit)
with_se <- function(effect, b, V) {
  g <- sapply(seq_along(b), function(i) {
    h <- 1e-4 / max(abs(X_fit[, i])); bp <- b; bp[i] <- bp[i] + h; bm <- b; bm[i] <- bm[i] - h
    (effect(bp) - effect(bm)) / (2 * h)
  })
  c(effect(b), sqrt(drop(t(g) %*% V %*% g)))
}
for (name in names(effects)) {
  ame <- with_se(effects[[name]]$ame, n$b, n$V)
  mem <- with_se(effects[[name]]$mem, n$b, n$V)
  cat(sprintf("titanic margins %s AME %.10g %.10g MEM %.10g %.10g\n", name, ame[1], ame[2], mem[1], mem[2]))
}

# The rows to predict (titanic-new.csv): a header with the data file's names
# but no choice column, IDs as text (one holds a comma, one a quote), one
# missing age and one level the fit has not seen.
new <- data.frame(name = c("Smith, Mr. John", "Rose", "Jack", "Q \"quoted\"", "Child", "Old"),
                  sex = c("male", "female", "male", "unknown", "female", "male"),
                  age = c(30, 17, NA, 40, 5, 71), passengerClass = c("3rd", "1st", "3rd", "2nd", "2nd", "1st"))
write.csv(new, "titanic-new.csv", row.names = FALSE, na = "NA")
for (i in seq_len(nrow(new))) {
  row <- new[i, ]
  if (is.na(row$age) || !(row$sex %in% levels(d$sex))) {
    cat(sprintf("titanic predict %d NA\n", i)); next
  }
  x <- X_of(data.frame(sex = factor(row$sex, levels(d$sex)), age = row$age,
                       passengerClass = factor(row$passengerClass, levels(d$passengerClass))))
  eta <- drop(x %*% n$b); se <- sqrt(drop(x %*% n$V %*% t(x)))
  cat(sprintf("titanic predict %d p %.10g lower %.10g upper %.10g\n", i, plogis(eta), plogis(eta - z975 * se),
              plogis(eta + z975 * se)))
}

# The grades: GRADE on GPA*PSI + TUCE^2. PSI is 0/1: its effect is the
# change from 0 to 1 through PSI and GPA:PSI; GPA's derivative goes through
# GPA and GPA:PSI, TUCE's through TUCE^2 alone. The mean point is the mean of
# every column (PSI at its mean, 14/32).
g <- read.csv2("../../csv/grades_semicolon.csv", fileEncoding = "UTF-8-BOM")
fg <- glm(GRADE ~ GPA * PSI + I(TUCE^2), family = binomial, data = g, control = glm.control(epsilon = 1e-14))
ng <- list(b = coef(fg), V = vcov(fg), LL = as.numeric(logLik(fg)))
Xg <- model.matrix(fg)
tg <- delete.response(terms(fg))
Pg <- function(b, data) plogis(drop(model.matrix(tg, data) %*% b))
central <- function(b, data, column) {
  h <- 1e-4 * mean(g[[column]]); up <- data; up[[column]] <- up[[column]] + h
  down <- data; down[[column]] <- down[[column]] - h
  (Pg(b, up) - Pg(b, down)) / (2 * h)
}
switch01 <- function(b, data) { one <- data; one$PSI <- 1; zero <- data; zero$PSI <- 0; Pg(b, one) - Pg(b, zero) }
at_means <- as.data.frame(t(colMeans(g[, c("GPA", "TUCE", "PSI")])))
grade_effects <- list(
  GPA = list(ame = function(b) mean(central(b, g, "GPA")), mem = function(b) central(b, at_means, "GPA")),
  TUCE = list(ame = function(b) mean(central(b, g, "TUCE")), mem = function(b) central(b, at_means, "TUCE")),
  PSI = list(ame = function(b) mean(switch01(b, g)), mem = function(b) switch01(b, at_means)))
with_se_g <- function(effect, b, V) {
  gr <- sapply(seq_along(b), function(i) {
    h <- 1e-4 / max(abs(Xg[, i])); bp <- b; bp[i] <- bp[i] + h; bm <- b; bm[i] <- bm[i] - h
    (effect(bp) - effect(bm)) / (2 * h)
  })
  c(effect(b), sqrt(drop(t(gr) %*% V %*% gr)))
}
cat(sprintf("grades LL %.10g\n", ng$LL))
for (name in names(grade_effects)) {
  ame <- with_se_g(grade_effects[[name]]$ame, ng$b, ng$V)
  mem <- with_se_g(grade_effects[[name]]$mem, ng$b, ng$V)
  cat(sprintf("grades margins %s AME %.10g %.10g MEM %.10g %.10g\n", name, ame[1], ame[2], mem[1], mem[2]))
}
