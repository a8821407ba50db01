# The program's stopping point: Newton-Raphson from b = 0 on the regressors
# X (with their constant column) and choices y, stopping where a step
# changes the log-likelihood by at most 1e-4; b is the coefficients at the
# end of that step, V and LL those at its start. Sourced by the oracles of
# this folder.
newton <- function(X, y) {
  b <- rep(0, ncol(X)); LL <- sum(dbinom(y, 1, 0.5, log = TRUE))
  repeat {
    P <- plogis(drop(X %*% b))
    V <- solve(crossprod(X * sqrt(P * (1 - P))))
    b_new <- b + drop(V %*% crossprod(X, y - P))
    LL_new <- sum(dbinom(y, 1, plogis(drop(X %*% b_new)), log = TRUE))
    if (abs(LL_new - LL) <= 1e-4) return(list(b = b_new, V = V, LL = LL))
    b <- b_new; LL <- LL_new
  }
}
