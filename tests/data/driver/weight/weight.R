# Frequency weights: R's Titanic table (counts of the 2201 people aboard by
# class, sex, age and survival; 8 of its 32 cells are empty) as a file of
# weighted rows and as the same people one row each, and glm's fit of
# survived on class, sex and age with weights = freq.
# Run from this folder: Rscript weight.R > weight_oracle.txt
suppressMessages(library(sandwich))
d <- as.data.frame(Titanic)
names(d) <- c("class", "sex", "age", "survived", "freq")
d$id <- seq_len(nrow(d))
write.csv(d[, c("id", "class", "sex", "age", "survived", "freq")], "titanic_freq.csv", row.names = FALSE,
          quote = FALSE)
e <- d[rep(seq_len(nrow(d)), d$freq), c("id", "class", "sex", "age", "survived")]
write.csv(e, "titanic_people.csv", row.names = FALSE, quote = FALSE)
d$y <- as.numeric(d$survived == "Yes")
e$y <- as.numeric(e$survived == "Yes")
f <- glm(y ~ class + sex + age, family = binomial, data = d, weights = freq)
g <- glm(y ~ class + sex + age, family = binomial, data = e)
stopifnot(max(abs(coef(f) - coef(g))) < 1e-8)
robust <- sqrt(diag(vcovCL(g, cluster = seq_len(nrow(e)), type = "HC0", cadjust = TRUE)))
cat(sprintf("loglik\t%.10f\n", sum(dbinom(e$y, 1, fitted(g), log = TRUE))))
s <- summary(f)$coefficients
for (i in seq_len(nrow(s)))
    cat(sprintf("coef\t%s\t%.10g %.10g %.10g %.10g\n", rownames(s)[i], s[i, 1], s[i, 2], s[i, 3], robust[i]))
