#pragma once
// Dense linear algebra of the registration and of the principal-component colour conversion.
//
// gaussj(a, b): Gauss-Jordan elimination with full pivoting. a is n x n, b is n x m; on
//   return a holds its inverse and b the solution X of a*X = b. Pivot search runs row by row,
//   column by column over the rows and columns not yet used, and takes the largest |a[j][k]|
//   with ">=", so among equal maxima the last one in that order wins. An exactly zero pivot
//   throws NRError "Internal error NR: gaussj: Singular Matrix"; so does a remaining block
//   without any comparable element (all NaN).
//
// jacobi(a, d, v, nrot): all eigenvalues and eigenvectors of the real symmetric n x n matrix
//   a by cyclic Jacobi rotations (at most 50 sweeps; the first three sweeps rotate only
//   elements above 0.2*sum|a[p][q]|/n^2, later sweeps zero elements that are negligible
//   against both diagonal entries). Destroys the elements of a above the diagonal; the
//   diagonal and the lower triangle stay. d receives the eigenvalues, v the normalised
//   eigenvectors as columns (column k belongs to d[k]), nrot the number of rotations.
//   A diagonal a returns at once with v = identity and nrot = 0. No convergence within 50
//   sweeps throws NRError "... Too many iterations in routine jacobi" (d and v then hold
//   the last sweep).
//
// eigsrt(d, v): sorts d into decreasing order by selection, swapping columns of v alike;
//   among equal maxima the last one wins, so equal eigenvalues still swap columns.
//
// EigenVectors(a, d, normalise): jacobi then eigsrt; a is consumed, d (size n) receives the
//   sorted eigenvalues; with normalise every column of length > 0 is divided by its
//   Euclidean length. Returns the eigenvector columns.
//
// Mismatched dimensions throw NRError naming the routine before anything is changed.
#include "registration/NRMatrix.h"

void gaussj(NRMat<double>& a, NRMat<double>& b);
void jacobi(NRMat<double>& a, NRVec<double>& d, NRMat<double>& v, int& nrot);
void eigsrt(NRVec<double>& d, NRMat<double>& v);
NRMat<double> EigenVectors(NRMat<double>& a, NRVec<double>& d, bool normalise);
