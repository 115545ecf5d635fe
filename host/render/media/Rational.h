#pragma once
// Frame rates as ffmpeg writes them.
#include <cstdint>
#include <string>

namespace render {

/// A frame rate as ffmpeg writes it, e.g. 30000/1001.
struct Rational {
    int64_t num = 0, den = 1;
    double value() const { return den ? double(num) / double(den) : 0.0; }
    bool valid() const { return num > 0 && den > 0; }
};

/// "30", "29.97" or "30000/1001"; false when it is none of these or not positive.
bool parseRational(const std::string& text, Rational& out);
std::string formatRational(const Rational& r);

} // namespace render
