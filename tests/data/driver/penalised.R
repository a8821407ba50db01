# Firth's penalised fit profiled, for the oracles of the endometrial and
# iris data (sourced by each, with X, y, b, se and fmt already made): the
# penalised log-likelihood l(b) + 0.5 log det I(b), its modified score, the
# profile with coefficient j held at c (Newton steps on the modified score,
# halved while the objective falls; stopped when no coordinate moves by
# 1e-13), and the 95% limits and p-values by uniroot on the penalised
# likelihood ratio, printed. Far out, where every weight P (1 - P)
# underflows and I is singular, the profile counts as -1e10 (beyond any
# limit): a root found there is not to be trusted.
pen_ll <- function(b) {
  eta <- drop(X %*% b); w <- plogis(eta) * plogis(-eta)
  sum(y * plogis(eta, log.p = TRUE) + (1 - y) * plogis(-eta, log.p = TRUE)) +
    0.5 * as.numeric(determinant(crossprod(X * sqrt(w)))$modulus)
}
# The modified score and I at b.
pen_step <- function(b) {
  eta <- drop(X %*% b); P <- plogis(eta); w <- P * plogis(-eta)
  I <- crossprod(X * sqrt(w)); h <- w * rowSums((X %*% solve(I)) * X)
  list(u = drop(crossprod(X, y - P + h * (0.5 - P))), I = I)
}
pen_profile <- function(j, c) tryCatch(pen_profile_at(j, c), error = function(e) -1e10)
pen_profile_at <- function(j, c) {
  bb <- b; bb[j] <- c
  for (it in 1:200) {
    s <- pen_step(bb); step <- solve(s$I[-j, -j], s$u[-j]); now <- pen_ll(bb)
    for (half in 0:40) {  # halved while the objective falls
      nb <- bb; nb[-j] <- bb[-j] + step / 2^half
      if (is.finite(pen_ll(nb)) && pen_ll(nb) >= now - 1e-12) break
    }
    bb <- nb
    if (max(abs(step)) < 1e-13) break
  }
  pen_ll(bb)
}
top <- pen_ll(b); q <- qchisq(0.95, 1); lo <- up <- pv <- numeric(ncol(X))
for (j in seq_len(ncol(X))) {
  g <- function(c) 2 * (top - pen_profile(j, c)) - q
  lo[j] <- uniroot(g, c(b[j] - 2 * se[j], b[j]), extendInt = "downX", tol = 1e-11)$root
  up[j] <- uniroot(g, c(b[j], b[j] + 2 * se[j]), extendInt = "upX", tol = 1e-11)$root
  pv[j] <- pchisq(max(0, 2 * (top - pen_profile(j, 0))), 1, lower.tail = FALSE)
}
cat(sprintf("// penalised log-likelihood %s\nlower  = {%s}\nupper  = {%s}\npvalue = {%s}\n",
            fmt(top), fmt(lo), fmt(up), fmt(pv)))
