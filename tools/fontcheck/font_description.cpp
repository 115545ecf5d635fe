/*
 * Reads a font description JSON file, requires name, source.sha256, atlas width, height and a
 * positive distanceRange plus a glyphs array, and converts each glyph row into a CheckedGlyph. Any
 * missing or malformed piece makes loadFontDescription return false with the path prefixed to
 * error; out may already be partly filled by then.
 */
#include "font_description.h"

#include "json.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Rejects a missing value, any non-number and NaN or infinity.
bool numberAt(const JsonValue* v, double& out) {
    if (!v || v->kind != JsonValue::Kind::Number || !std::isfinite(v->number)) return false;
    out = v->number;
    return true;
}

bool member(const JsonValue& obj, const char* key, double& out) {
    return numberAt(obj.find(key), out);
}

bool glyphRow(const JsonValue& row, CheckedGlyph& g) {
    // Row layout is codepoint at 0, plane box at 2 to 5 and atlas box at 6 to 9; index 1 must
    // still be a finite number even though nothing keeps it.
    if (row.kind != JsonValue::Kind::Array || row.items.size() != 10) return false;
    double v[10];
    for (int i = 0; i < 10; ++i)
        if (!numberAt(&row.items[size_t(i)], v[i])) return false;
    // The conversion drops any fraction of the codepoint.
    g.codepoint = uint32_t(v[0]);
    g.planeLeft = v[2];
    g.planeBottom = v[3];
    g.planeRight = v[4];
    g.planeTop = v[5];
    // Atlas edges are rounded to the nearest pixel, so 12.5 becomes 13.
    g.atlasLeft = int(std::lround(v[6]));
    g.atlasBottom = int(std::lround(v[7]));
    g.atlasRight = int(std::lround(v[8]));
    g.atlasTop = int(std::lround(v[9]));
    return true;
}

} // namespace

// Binary mode keeps the bytes exactly as stored, with no line-ending translation.
bool readFile(const std::string& path, std::string& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

bool loadFontDescription(const std::string& path, FontDescription& out, std::string& error) {
    std::string text;
    JsonValue doc;
    if (!readFile(path, text, error)) return false;
    if (!parseJson(text, doc, error)) {
        error = path + ": " + error;
        return false;
    }
    const JsonValue* name = doc.find("name");
    const JsonValue* source = doc.find("source");
    const JsonValue* sha = source ? source->find("sha256") : nullptr;
    const JsonValue* atlas = doc.find("atlas");
    const JsonValue* glyphs = doc.find("glyphs");
    double width = 0, height = 0;
    // distanceRange must be positive because glyph_check divides by it when working out the mended
    // threshold.
    if (!name || !sha || !atlas || !glyphs || glyphs->kind != JsonValue::Kind::Array ||
        !member(*atlas, "width", width) || !member(*atlas, "height", height) ||
        !member(*atlas, "distanceRange", out.distanceRange) || out.distanceRange <= 0) {
        error = path + ": not a font description (name, source.sha256, atlas or glyphs missing)";
        return false;
    }
    out.name = name->text;
    out.sha256 = sha->text;
    // Atlas sizes are truncated to whole pixels.
    out.atlasWidth = int(width);
    out.atlasHeight = int(height);
    // Glyphs are sized up front and filled in order, so a bad row leaves the earlier ones set.
    out.glyphs.resize(glyphs->items.size());
    for (size_t i = 0; i < glyphs->items.size(); ++i) {
        if (!glyphRow(glyphs->items[i], out.glyphs[i])) {
            error = path + ": glyph " + std::to_string(i) + " is not 10 numbers";
            return false;
        }
    }
    return true;
}
