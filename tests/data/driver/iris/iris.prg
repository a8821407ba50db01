DAT=iris.csv;
OUT=iris.out;
SAV=iris.sav;
HEADER=Y;
COV=Sepal.Width,Petal.Length;
CH=Species(setosa);
FIRTH=Y;
