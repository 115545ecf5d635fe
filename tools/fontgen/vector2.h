#pragma once
// Plain 2-D vector in em or pixel units; all geometry of the generator is in double.
#include <cmath>

struct Vec2 {
    double x = 0;
    double y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator-(Vec2 a) {
    return {-a.x, -a.y};
}
inline Vec2 operator*(double s, Vec2 a) {
    return {s * a.x, s * a.y};
}
inline bool operator==(Vec2 a, Vec2 b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(Vec2 a, Vec2 b) {
    return !(a == b);
}

/// Dot product.
inline double dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
/// z component of the 3-D cross product: positive when b turns left of a.
inline double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
/// Euclidean length.
inline double length(Vec2 a) {
    return std::sqrt(dot(a, a));
}
/// Unit vector along a; the zero vector stays zero.
inline Vec2 normalize(Vec2 a) {
    double len = length(a);
    return len > 0 ? (1.0 / len) * a : Vec2{0, 0};
}
/// Linear interpolation from a (t = 0) to b (t = 1).
inline Vec2 mix(Vec2 a, Vec2 b, double t) {
    return a + t * (b - a);
}
/// Unit normal pointing to the right of direction a (y up).
inline Vec2 rightNormal(Vec2 a) {
    return normalize(Vec2{a.y, -a.x});
}
