/*
 * Turns per-font results into Markdown: a table of totals per font and size, one line per font
 * naming its worst glyphs, and a whole "Quality" section that wraps both in a description of the
 * method. formatOffenders expects each font's offenders already ordered by rankOffenders and stops
 * at the first glyph without artefacts. updateReadmeSection splices the section between a begin
 * marker and an end marker in a file, replacing an earlier block or appending a new one.
 */
#include "report.h"

#include "font_description.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <tuple>

namespace {

// updateReadmeSection finds an earlier block by these exact strings, so changing them leaves old
// blocks in place.
const char* const kBegin = "<!-- fontcheck:begin (written by scripts/fontcheck.sh) -->";
const char* const kEnd = "<!-- fontcheck:end -->";

// UTF-8 by range: 'A' stays one byte, U+00E9 becomes 0xC3 0xA9, and code points from 0x10000 up
// take four bytes.
std::string utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string printf1(const char* format, double value) {
    char text[64];
    // snprintf cuts output beyond 63 characters.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string glyphName(uint32_t cp) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
    // Space, control characters and characters that Markdown or the table would treat specially
    // are shown by code alone. So '|' gives "U+007C", while 'A' gives "U+0041 A".
    const bool visible =
        cp > 0x20 && cp != '`' && cp != '|' && cp != '\\' && cp != '*' && cp != '_';
    return visible ? std::string(code) + " " + utf8(cp) : std::string(code);
}

} // namespace

void rankOffenders(std::vector<Offender>& offenders) {
    // Sorts descending by (far, artefacts), so far artefacts decide first and total artefacts
    // break ties. stable_sort keeps ties in checking order: by size, then by description order.
    std::stable_sort(offenders.begin(), offenders.end(), [](const Offender& a, const Offender& b) {
        return std::make_tuple(a.errors.far, a.errors.artefacts) >
               std::make_tuple(b.errors.far, b.errors.artefacts);
    });
}

std::string formatTable(const std::vector<FontResult>& fonts) {
    std::string out = "| font | px/em | glyphs | artefacts | far | mean edge error | artefacts "
                      "(1 px rule) | far (1 px rule) |\n|---|--:|--:|--:|--:|--:|--:|--:|\n";
    for (const FontResult& font : fonts) {
        for (const SizeResult& size : font.sizes) {
            const GlyphErrors& e = size.errors;
            // A row without partially covered pixels shows 0 instead of dividing by zero.
            const double meanEdge = e.edgePixels ? e.edgeErrorSum / e.edgePixels : 0.0;
            out += "| " + font.name + " | " + std::to_string(size.pixelsPerEm) + " | " +
                   std::to_string(size.glyphs) + " | " + std::to_string(e.artefacts) + " | " +
                   std::to_string(e.far) + " | " + printf1("%.4f", meanEdge) + " | " +
                   std::to_string(e.unmendedArtefacts) + " | " + std::to_string(e.unmendedFar) +
                   " |\n";
        }
    }
    return out;
}

std::string formatOffenders(const std::vector<FontResult>& fonts, const ReportOptions& options) {
    std::string out;
    for (const FontResult& font : fonts) {
        std::string line;
        size_t shown = 0;
        for (const Offender& o : font.offenders) {
            // Lines look like "U+0041 A at 128: 5 (1 far); U+0042 B at 48: 3 (0 far)". A font with
            // nothing shown gets "no artefacts".
            if (shown == options.offendersPerFont || o.errors.artefacts == 0) break;
            line += std::string(shown++ ? "; " : "") + glyphName(o.codepoint) + " at " +
                    std::to_string(o.pixelsPerEm) + ": " + std::to_string(o.errors.artefacts) +
                    " (" + std::to_string(o.errors.far) + " far)";
        }
        out += "- " + font.name + ": " + (shown ? line : std::string("no artefacts")) + "\n";
    }
    return out;
}

std::string formatSection(const std::vector<FontResult>& fonts, const ReportOptions& options) {
    // The method text names the sampling that was actually used, following --no-mipmaps.
    const std::string sampling = options.mipmaps ? "trilinear mipmapped" : "bilinear";
    return "## Quality\n\n"
           "Measured by `scripts/fontcheck.sh` (tools/fontcheck). Each glyph is redrawn from its\n"
           "atlas as the word shader draws it (a " +
           sampling +
           " sample, median of RGB, the\n"
           "true distance from alpha where the median strays more than max(1, one atlas texel)\n"
           "screen pixels from it, coverage = clamp(d + 0.5, 0, 1)) and compared pixel by pixel\n"
           "with FreeType's unhinted anti-aliased rendering at the same scale and sub-pixel\n"
           "placement. An artefact is a pixel whose coverage differs by more than 0.5; a far\n"
           "artefact lies more than 2 px from the outline (holes, seams, spikes). The mean edge\n"
           "error is the mean |difference| over the pixels FreeType covers partially. The last\n"
           "two columns use a fixed 1-pixel fallback threshold instead.\n\n"
           "For comparison, a widely used public generator with the same font files and\n"
           "settings: at 48 px/em 0 artefacts in five fonts, 37 (Inter Black), 31 (Montserrat\n"
           "Black Italic) and 13 (Inter Bold); at 128 px/em from 0 (Archivo Black) to 371 (Inter\n"
           "Black, 281 far); at 400 px/em from 101 (Anton) to 10,171 (Barlow Black Italic), with\n"
           "up to 2,472 far. The aim here: no far artefact anywhere, none at all at 48 and 128\n"
           "px/em, and fewer than that generator at 400.\n\n" +
           formatTable(fonts) + "\nWorst glyphs (artefacts at px/em, far ones in brackets):\n\n" +
           formatOffenders(fonts, options);
}

bool updateReadmeSection(const std::string& path, const std::string& section, std::string& error) {
    std::string text, ignored;
    // The read error is ignored, so a missing or unreadable file is treated as empty and written
    // from scratch.
    readFile(path, text, ignored); // a missing file starts empty
    const std::string block = std::string(kBegin) + "\n" + section + kEnd + "\n";
    const size_t begin = text.find(kBegin);
    // The end marker counts only after the begin marker. If either is missing, a new block is
    // appended and any lone marker stays.
    const size_t end = begin == std::string::npos ? begin : text.find(kEnd, begin);
    if (begin != std::string::npos && end != std::string::npos) {
        size_t after = end + std::string(kEnd).size();
        // One newline after the end marker is swallowed because block ends with its own, so
        // repeated runs add no blank lines.
        if (after < text.size() && text[after] == '\n') ++after;
        text.replace(begin, after - begin, block);
    } else {
        if (!text.empty() && text.back() != '\n') text += '\n';
        // Existing text gets a blank line before the appended block.
        text += (text.empty() ? "" : "\n") + block;
    }
    // The whole file is rewritten with the spliced text.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!(out << text)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
