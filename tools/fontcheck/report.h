#pragma once
// The check's results as a console report and as the "Quality" section of fonts/README.md.
#include "glyph_check.h"

#include <string>
#include <vector>

struct SizeResult {
    int pixelsPerEm = 0;
    int glyphs = 0;
    GlyphErrors errors;
};

struct Offender {
    uint32_t codepoint = 0;
    int pixelsPerEm = 0;
    GlyphErrors errors;
};

struct FontResult {
    std::string name;
    std::vector<SizeResult> sizes;
    std::vector<Offender> offenders; // worst first
};

struct ReportOptions {
    bool mipmaps = true;
    size_t offendersPerFont = 8;
};

/// Orders glyph results worst first: far artefacts, then all artefacts.
void rankOffenders(std::vector<Offender>& offenders);

/// The results table as Markdown.
std::string formatTable(const std::vector<FontResult>& fonts);

/// The worst glyphs of each font, one line each, as a Markdown list.
std::string formatOffenders(const std::vector<FontResult>& fonts, const ReportOptions& options);

/// Puts `section` between the check's markers in the file at `path` (appending the markers
/// when absent, creating the file when missing); false with `error` set on failure.
bool updateReadmeSection(const std::string& path, const std::string& section, std::string& error);

/// The complete section: method, table and worst glyphs.
std::string formatSection(const std::vector<FontResult>& fonts, const ReportOptions& options);
