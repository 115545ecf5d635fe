#pragma once
// Real roots of low-degree polynomials, used for nearest points and ray crossings on curves.

/// Real roots of a*x^2 + b*x + c = 0 into x; returns their count (0..2), or -1 when
/// every x solves it.
int solveQuadratic(double x[2], double a, double b, double c);

/// Real roots of a*x^3 + b*x^2 + c*x + d = 0 into x; returns their count (0..3), or -1
/// when every x solves it. Falls back to lower degrees when leading terms vanish.
int solveCubic(double x[3], double a, double b, double c, double d);
