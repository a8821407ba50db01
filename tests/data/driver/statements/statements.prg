* Grades data: PSI students, no intercept;
DATA=psi_set_students_grades_1980_subset.dat;
out=result.out;
SAV=result.sav;  the rest of this line is ignored
NRO= 32 rows ;
nco=5;
ID=1;
Dat=ignored.dat;
 DAT=skipped.dat;
ID =2;
COV=3,2;
CH=4;
ch=5;
INT=yes;
SEL=(4:1);
INT=n; PLT=x.svg;

SEL=All;
