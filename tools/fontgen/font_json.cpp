/*
 * Builds the font description JSON by string concatenation in a fixed key order: objects for name,
 * source, atlas and metrics, then one bracketed row per glyph and per kerning pair. Numbers go
 * through `number`, so equal float32 inputs print the same text. `writeTextFile` stores the result
 * byte for byte.
 */
#include "font_json.h"

#include <cmath>
#include <cstdio>

namespace {

// Shortest form that still round-trips the float32 value, so the output is deterministic.
std::string number(double value) {
    float f = static_cast<float>(value);
    char buf[32];
    // Whole values below 1e7 print as integers, so 64.0 becomes "64"; the limit keeps the int cast
    // in range.
    if (f == std::trunc(f) && std::fabs(f) < 1e7f) {
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(f));
        return buf;
    }
    // Tries 1 to 9 significant digits and keeps the first that reads back as the same float. Nine
    // digits suffice for any float32, so the loop always ends on a round-tripping text; 0.1f, for
    // example, stops at "0.1".
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        float back = 0;
        std::sscanf(buf, "%g", &back);
        if (back == f) break;
    }
    return buf;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

std::string glyphRow(const GlyphEntry& g) {
    return "[" + std::to_string(g.codepoint) + ", " + number(g.advance) + ", " +
           number(g.planeLeft) + ", " + number(g.planeBottom) + ", " + number(g.planeRight) + ", " +
           number(g.planeTop) + ", " + std::to_string(g.atlasLeft) + ", " +
           std::to_string(g.atlasBottom) + ", " + std::to_string(g.atlasRight) + ", " +
           std::to_string(g.atlasTop) + "]";
}

std::string kerningRow(const KernPair& k) {
    return "[" + std::to_string(k.first) + ", " + std::to_string(k.second) + ", " +
           number(k.adjustment) + "]";
}

template <typename T, typename F> std::string rows(const std::vector<T>& items, F format) {
    // An empty list prints as [] on the same line. Otherwise each row goes on its own line
    // indented four spaces, with commas between rows and the closing bracket indented two.
    if (items.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < items.size(); ++i)
        out += "    " + format(items[i]) + (i + 1 < items.size() ? ",\n" : "\n");
    return out + "  ]";
}

} // namespace

std::string formatFontJson(const FontDescription& f) {
    const FontSource& s = f.source;
    const FontMetrics& m = f.metrics;
    std::string out = "{\n";
    out += "  \"name\": " + quoted(f.name) + ",\n";
    out += "  \"displayName\": " + quoted(f.displayName) + ",\n";
    out += "  \"source\": {\"package\": " + quoted(s.package) +
           ", \"version\": " + quoted(s.version) + ", \"file\": " + quoted(s.file) +
           ", \"sha256\": " + quoted(s.sha256) + "},\n";
    // yOrigin "bottom" matches the atlas boxes being counted from the bottom edge.
    out += "  \"atlas\": {\"width\": " + std::to_string(f.atlasWidth) +
           ", \"height\": " + std::to_string(f.atlasHeight) +
           ", \"pixelsPerEm\": " + number(f.pixelsPerEm) +
           ", \"distanceRange\": " + number(f.distanceRange) + ", \"yOrigin\": \"bottom\"},\n";
    out += "  \"metrics\": {\"ascender\": " + number(m.ascender) +
           ", \"descender\": " + number(m.descender) + ", \"lineHeight\": " + number(m.lineHeight) +
           ", \"capHeight\": " + number(m.capHeight) + "},\n";
    out += "  \"glyphs\": " + rows(f.glyphs, glyphRow) + ",\n";
    out += "  \"kerning\": " + rows(f.kerning, kerningRow) + "\n";
    return out + "}\n";
}

bool writeTextFile(const std::string& path, const std::string& text, std::string& error) {
    // Binary mode writes the text without newline translation.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is checked as well, because buffered data can fail only when it is flushed. The file
    // is closed even if fwrite fell short.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) error = "cannot write " + path;
    return ok;
}
