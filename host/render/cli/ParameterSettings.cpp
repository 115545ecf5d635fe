/*
 * Turns "name=value" text into typed parameter assignments checked against the plug-in's parameter
 * table, and formats that table for listing. parseAssignment splits a line at its first '=', finds
 * the parameter by name and hands the value to parseValue, which picks a parser by the parameter's
 * type and appends the result to `out`. readPreset runs each meaningful line of a file through
 * parseAssignment, so assignments from earlier lines stay in `out` when a later line fails.
 * Failures are reported only through `error`, with the parameter's name and the rejected text
 * quoted.
 */
#include "host/render/cli/ParameterSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace render {
namespace {

// Texts longer than this are cut by the plug-in; refusing them keeps what is rendered what was
// asked.
constexpr size_t kMaxTextBytes = 4096;

// An all-space string gives "" because b reaches e; the unsigned char cast keeps isspace defined
// for bytes above 127.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// strtod must consume the whole text, so "1.5x" fails, and "inf" or "nan" are refused by the
// finiteness check.
bool parseFloat(const std::string& text, float& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(v)) return false;
    out = float(v);
    return true;
}

// %g keeps messages short: 0.5 prints as "0.5" and 1e7 as "1e+07".
std::string number(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The tolerance grows with the range width: 1e-6 for 0 to 1, 1e-3 for 0 to 1000, so a value a
// rounding step past an end still passes.
bool inRange(float v, float lo, float hi) {
    const float slack = 1e-6f * std::max(1.0f, std::fabs(hi - lo));
    return v >= lo - slack && v <= hi + slack;
}

// Case is ignored, so "ON" and "Yes" work; any other word fails and leaves `out` untouched.
bool parseSwitch(const std::string& text, float& out) {
    const std::string t = lower(text);
    if (t == "on" || t == "true" || t == "yes" || t == "1")
        out = 1.0f;
    else if (t == "off" || t == "false" || t == "no" || t == "0")
        out = 0.0f;
    else
        return false;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "#rrggbb" or "#rgb" into three components in [0, 1].
bool parseHexColor(const std::string& text, float rgb[3]) {
    if (text.empty() || text[0] != '#') return false;
    const std::string h = text.substr(1);
    if (h.size() != 6 && h.size() != 3) return false;
    // step is 2 for six digits and 1 for three.
    const size_t step = h.size() / 3;
    for (int c = 0; c < 3; ++c) {
        int v = 0;
        for (size_t k = 0; k < 2; ++k) {
            // With three digits both passes read the same digit, so "#f80" gives ff, 88, 00, that
            // is 255, 136 and 0 before dividing by 255.
            const int d = hexDigit(h[step == 2 ? size_t(c) * 2 + k : size_t(c)]);
            if (d < 0) return false;
            v = v * 16 + d;
        }
        rgb[c] = float(v) / 255.0f;
    }
    return true;
}

// "r,g,b" with each component in [0, 1].
bool parseTripleColor(const std::string& text, float rgb[3]) {
    size_t start = 0;
    for (int c = 0; c < 3; ++c) {
        const size_t comma = text.find(',', start);
        // Exactly two commas are required: the first two parts must end at one and the third must
        // not, so "1,0" and "1,0,0,0" both fail.
        if ((comma == std::string::npos) != (c == 2)) return false;
        // Each part is trimmed, so "1, 0.5, 0" is accepted.
        if (!parseFloat(trim(text.substr(start, comma - start)), rgb[c])) return false;
        if (!inRange(rgb[c], 0.0f, 1.0f)) return false;
        start = comma + 1;
    }
    return true;
}

std::string optionList(const host::ParameterInfo& p) {
    std::string s;
    for (size_t i = 0; i < p.optionNames.size(); ++i)
        s += (i ? ", " : "") + quoted(p.optionNames[i]);
    return s;
}

bool parseOptionValue(const host::ParameterInfo& p, const std::string& value, float& out,
                      std::string& error) {
    const int i = optionIndexOf(p, value);
    if (i < 0) {
        error = quoted(value) + " is not an option of " + quoted(p.name) +
                "; options: " + optionList(p);
        return false;
    }
    // Without a value for this index in optionValues, the option's index itself is sent.
    out = size_t(i) < p.optionValues.size() ? p.optionValues[size_t(i)] : float(i);
    return true;
}

bool parseRangedValue(const host::ParameterInfo& p, const std::string& value, float& out,
                      std::string& error) {
    // The checks run in order: a number, then the range, then whole-number-ness for integers.
    if (!parseFloat(value, out)) {
        error = quoted(p.name) + " wants a number, not " + quoted(value);
        return false;
    }
    if (!inRange(out, p.minimum, p.maximum)) {
        error = quoted(p.name) + " = " + value + " is out of range " + number(p.minimum) + " to " +
                number(p.maximum);
        return false;
    }
    if (p.type == FF_TYPE_INTEGER && std::floor(out) != out) {
        error = quoted(p.name) + " wants a whole number, not " + quoted(value);
        return false;
    }
    // Clamping pulls a value that passed only through the slack onto the bound, e.g. 1.0000005
    // against a maximum of 1 becomes 1.
    out = std::min(std::max(out, p.minimum), p.maximum);
    return true;
}

// A colour given on its red component sets the green and blue components beside it.
bool parseColor(const ParameterTable& table, const host::ParameterInfo& red,
                const std::string& value, std::vector<ParameterAssignment>& out,
                std::string& error) {
    float rgb[3];
    // A colour is tried as hex, then as r,g,b; only if both fail is the text taken as a plain
    // number for the red component alone.
    if (!parseHexColor(value, rgb) && !parseTripleColor(value, rgb)) {
        ParameterAssignment a{red.index, false, 0.0f, {}};
        if (!parseRangedValue(red, value, a.value, error)) {
            // The number parser's message is replaced, since a colour was the likelier intent.
            error = quoted(red.name) + " wants a colour as #rrggbb or r,g,b (each 0 to 1), not " +
                    quoted(value);
            return false;
        }
        out.push_back(a);
        return true;
    }
    // The partners are found by the red parameter's name plus "_green" and "_blue", through
    // findParameter's case rules.
    const host::ParameterInfo* green = findParameter(table, red.name + "_green");
    const host::ParameterInfo* blue = findParameter(table, red.name + "_blue");
    if (!green || !blue) {
        error = quoted(red.name) + " has no green and blue components to set";
        return false;
    }
    out.push_back({red.index, false, rgb[0], {}});
    out.push_back({green->index, false, rgb[1], {}});
    out.push_back({blue->index, false, rgb[2], {}});
    return true;
}

bool parseValue(const ParameterTable& table, const host::ParameterInfo& p, const std::string& value,
                std::vector<ParameterAssignment>& out, std::string& error) {
    ParameterAssignment a{p.index, false, 0.0f, {}};
    switch (p.type) {
    case FF_TYPE_TEXT:
    case FF_TYPE_FILE:
        // The limit counts bytes, not characters, so multi-byte text reaches it sooner.
        if (value.size() > kMaxTextBytes) {
            error = quoted(p.name) + " takes at most " + std::to_string(kMaxTextBytes) +
                    " bytes of text, not " + std::to_string(value.size());
            return false;
        }
        a.isText = true;
        a.text = value;
        break;
    case FF_TYPE_OPTION:
        if (!parseOptionValue(p, value, a.value, error)) return false;
        break;
    case FF_TYPE_BOOLEAN:
    case FF_TYPE_EVENT:
        if (!parseSwitch(value, a.value)) {
            error = quoted(p.name) + " is a switch: on or off, not " + quoted(value);
            return false;
        }
        break;
    case FF_TYPE_RED:
        // Colour parsing appends its own one or three assignments, so the shared push below is
        // skipped.
        return parseColor(table, p, value, out, error);
    case FF_TYPE_GREEN:
    case FF_TYPE_BLUE:
    case FF_TYPE_STANDARD:
    case FF_TYPE_INTEGER:
        if (!parseRangedValue(p, value, a.value, error)) return false;
        break;
    default:
        error = quoted(p.name) + " is of a kind this tool cannot set (" +
                host::parameterTypeName(p.type) + ")";
        return false;
    }
    out.push_back(a);
    return true;
}

std::string defaultText(const host::ParameterInfo& p) {
    if (p.isText()) return quoted(p.defaultText);
    if (p.type == FF_TYPE_OPTION) {
        // An option's default is held as a float index and rounded; an index beyond the names
        // prints as the number.
        const int i = int(p.defaultValue + 0.5f);
        return i >= 0 && size_t(i) < p.optionNames.size() ? p.optionNames[size_t(i)]
                                                          : number(p.defaultValue);
    }
    if (p.type == FF_TYPE_BOOLEAN || p.type == FF_TYPE_EVENT)
        return p.defaultValue > 0.5f ? "on" : "off";
    return number(p.defaultValue);
}

std::string valuesText(const host::ParameterInfo& p) {
    switch (p.type) {
    case FF_TYPE_OPTION:
        return optionList(p);
    case FF_TYPE_BOOLEAN:
    case FF_TYPE_EVENT:
        return "on | off";
    case FF_TYPE_TEXT:
    case FF_TYPE_FILE:
        return "text";
    case FF_TYPE_RED:
        return number(p.minimum) + " to " + number(p.maximum) + ", or #rrggbb for all three";
    default:
        return number(p.minimum) + " to " + number(p.maximum);
    }
}

} // namespace

// An exact match wins even when other names differ only in case; failing that, two
// case-insensitive matches count as no match, which parseAssignment reports as an unknown
// parameter.
const host::ParameterInfo* findParameter(const ParameterTable& table, const std::string& name) {
    for (const host::ParameterInfo& p : table)
        if (p.name == name) return &p;
    const host::ParameterInfo* found = nullptr;
    for (const host::ParameterInfo& p : table)
        if (lower(p.name) == lower(name)) {
            if (found) return nullptr; // ambiguous without the exact case
            found = &p;
        }
    return found;
}

// Unlike findParameter, the case-insensitive pass takes the first match without checking for a
// second.
int optionIndexOf(const host::ParameterInfo& p, const std::string& name) {
    for (size_t i = 0; i < p.optionNames.size(); ++i)
        if (p.optionNames[i] == name) return int(i);
    for (size_t i = 0; i < p.optionNames.size(); ++i)
        if (lower(p.optionNames[i]) == lower(name)) return int(i);
    // Names are tried before numbers, so "2" picks an option named "2" before index 2; "-1", "2x"
    // and "" are refused.
    char* end = nullptr;
    const long i = std::strtol(name.c_str(), &end, 10);
    if (!name.empty() && *end == '\0' && i >= 0 && size_t(i) < p.optionNames.size()) return int(i);
    return -1;
}

bool parseAssignment(const ParameterTable& table, const std::string& line,
                     std::vector<ParameterAssignment>& out, std::string& error) {
    // Only the first '=' splits, so "Text=a=b" sets Text to "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        error = quoted(line) + " is not NAME=VALUE";
        return false;
    }
    const std::string name = trim(line.substr(0, eq));
    const host::ParameterInfo* p = findParameter(table, name);
    if (!p) {
        error = "unknown parameter " + quoted(name) + " (--list shows them all)";
        return false;
    }
    return parseValue(table, *p, trim(line.substr(eq + 1)), out, error);
}

bool readPreset(const ParameterTable& table, const std::string& path,
                std::vector<ParameterAssignment>& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read preset " + quoted(path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Drops the carriage return of lines ending in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        // The # test comes after trimming, so indented comment lines are skipped too.
        if (t.empty() || t[0] == '#') continue;
        if (!parseAssignment(table, t, out, error)) {
            // Failures become "path:3: message", counting lines from 1 including skipped ones.
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    // getline stops on end of file and on errors alike; bad() tells a read error apart.
    if (in.bad()) {
        error = "cannot read preset " + quoted(path);
        return false;
    }
    return true;
}

std::string formatParameterTable(const ParameterTable& table) {
    std::string text;
    char line[512];
    // Fixed column widths line up the rows; names past 26 characters push the later columns right.
    std::snprintf(line, sizeof line, "%-26s %-9s %-11s %-26s %s\n", "name", "kind", "group",
                  "default", "values");
    text += line;
    for (const host::ParameterInfo& p : table) {
        std::snprintf(line, sizeof line, "%-26s %-9s %-11s %-26s ", p.name.c_str(),
                      host::parameterTypeName(p.type), p.group.c_str(), defaultText(p).c_str());
        // The values list is appended outside the 512-byte buffer, so long option lists are not
        // cut.
        text += line + valuesText(p) + "\n";
    }
    return text;
}

} // namespace render
