#include "equation_solver.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Roots of the monic cubic x^3 + a x^2 + b x + c (trigonometric form for three roots).
int solveMonicCubic(double x[3], double a, double b, double c) {
    double a2 = a * a;
    double q = (a2 - 3 * b) / 9;
    double r = (a * (2 * a2 - 9 * b) + 27 * c) / 54;
    double r2 = r * r;
    double q3 = q * q * q;
    a /= 3;
    if (r2 < q3) {
        double t = std::acos(std::fmax(-1.0, std::fmin(1.0, r / std::sqrt(q3))));
        double m = -2 * std::sqrt(q);
        x[0] = m * std::cos(t / 3) - a;
        x[1] = m * std::cos((t + 2 * kPi) / 3) - a;
        x[2] = m * std::cos((t - 2 * kPi) / 3) - a;
        return 3;
    }
    double u = (r < 0 ? 1 : -1) * std::pow(std::fabs(r) + std::sqrt(r2 - q3), 1.0 / 3);
    double v = u == 0 ? 0 : q / u;
    x[0] = (u + v) - a;
    if (u == v || std::fabs(u - v) < 1e-12 * std::fabs(u + v)) {
        x[1] = -0.5 * (u + v) - a;
        return 2;
    }
    return 1;
}

} // namespace

int solveQuadratic(double x[2], double a, double b, double c) {
    if (a == 0 || std::fabs(b) > 1e12 * std::fabs(a)) {
        if (b == 0) return c == 0 ? -1 : 0;
        x[0] = -c / b;
        return 1;
    }
    double disc = b * b - 4 * a * c;
    if (disc > 0) {
        double s = std::sqrt(disc);
        // The numerically stable pair of formulas avoids cancellation.
        double q = -0.5 * (b + (b < 0 ? -s : s));
        x[0] = q / a;
        x[1] = q != 0 ? c / q : -x[0];
        return 2;
    }
    if (disc == 0) {
        x[0] = -0.5 * b / a;
        return 1;
    }
    return 0;
}

int solveCubic(double x[3], double a, double b, double c, double d) {
    if (a != 0) {
        double bn = b / a;
        // A tiny leading coefficient makes the monic form blow up: treat it as quadratic.
        if (std::fabs(bn) < 1e6) return solveMonicCubic(x, bn, c / a, d / a);
    }
    return solveQuadratic(x, b, c, d);
}
