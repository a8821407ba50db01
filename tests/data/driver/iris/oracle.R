# Fisher's iris data (R's datasets): setosa against the other two species
# on sepal width and petal length. Petal length alone separates the classes
# completely (setosa only up to 1.9, the others from 3.0): no maximum-
# likelihood estimate exists. Writes iris.csv (R's write.csv of the whole
# data set) and prints the reference numbers of tests/test_remedies.cpp
# into oracle.txt: Firth's fit by brglm2 (type "AS_mean", the maximiser of
# l(b) + 0.5 log det I(b)), and the penalised-likelihood-ratio limits and
# p-values profiled here as for the endometrial data (see its oracle.R).
# Far out, the Newton profile fails (the weights underflow): its upper
# limits of the intercept and of Sepal.Width are not to be trusted, and the
# intercept's is bracketed instead by a Nelder-Mead profile from several
# starts (the last lines). Sepal.Width's upper limit has no reference.
#   Rscript oracle.R > oracle.txt    (run in this folder; needs r-cran-brglm2)
suppressMessages(library(brglm2))
write.csv(iris, "iris.csv", row.names = FALSE)
d <- data.frame(y = as.numeric(iris$Species == "setosa"), iris[, c("Sepal.Width", "Petal.Length")])
fmt <- function(v) paste(formatC(v, digits = 15, format = "g"), collapse = ", ")
X <- cbind(1, as.matrix(d[, c("Sepal.Width", "Petal.Length")])); y <- d$y

fit <- glm(y ~ Sepal.Width + Petal.Length, family = binomial, data = d, method = "brglmFit", type = "AS_mean",
           epsilon = 1e-12, maxit = 500)
b <- coef(fit); se <- sqrt(diag(vcov(fit)))
cat(sprintf("// Firth (brglm2 AS_mean)\nb  = {%s}\nse = {%s}\n", fmt(b), fmt(se)))

source("../penalised.R")

# The intercept's upper limit, bracketed: the profile by nlminb and then
# Nelder-Mead from several starts, g = 2 (top - profile) - chi-square 0.95.
nm_profile <- function(j, c) {
  f <- function(r) { bb <- b; bb[j] <- c; bb[-j] <- r; v <- pen_ll(bb); if (is.finite(v)) -v else 1e10 }
  starts <- list(b[-j], b[-j] * 2, b[-j] * 4, b[-j] * 8, b[-j] / 2)
  max(sapply(starts, function(s) {
    o <- nlminb(s, f, control = list(rel.tol = 1e-15, iter.max = 5000, eval.max = 10000))
    -optim(o$par, f, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 20000))$value
  }))
}
for (c in c(50.60, 50.62)) cat(sprintf("// intercept at %.2f: g = %.6f\n", c, 2 * (top - nm_profile(1, c)) - q))
