/*
 * Parses frame rates into integer fractions, from either "n/d" or a positive decimal up to 1000,
 * and prints them back in ffmpeg's form.
 */
#include "host/render/media/Rational.h"

#include <cmath>
#include <cstdlib>

namespace render {
namespace {

bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

} // namespace

bool parseRational(const std::string& text, Rational& out) {
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        int64_t n = 0, d = 0;
        char* end = nullptr;
        n = std::strtoll(text.c_str(), &end, 10);
        // The numerator has to run right up to the slash, so text like "30x/1" or "/1" is
        // rejected.
        if (end != text.c_str() + slash) return false;
        d = std::strtoll(text.c_str() + slash + 1, &end, 10);
        if (*end != '\0' || n <= 0 || d <= 0) return false;
        out = {n, d};
        return true;
    }
    double v = 0;
    if (!parseNumber(text, v) || v <= 0 || v > 1000) return false;
    // Whole rates stay whole; others keep three decimals (29.97 -> 29970/1000).
    if (std::fabs(v - std::round(v)) < 1e-9)
        out = {int64_t(std::llround(v)), 1};
    else
        out = {int64_t(std::llround(v * 1000.0)), 1000};
    // A tiny decimal such as 0.0001 is not whole and rounds to 0/1000, which fails here.
    return out.num > 0;
}

std::string formatRational(const Rational& r) {
    // Fractions are printed as stored and never reduced, so 29970/1000 stays 29970/1000.
    return r.den == 1 ? std::to_string(r.num) : std::to_string(r.num) + "/" + std::to_string(r.den);
}

} // namespace render
