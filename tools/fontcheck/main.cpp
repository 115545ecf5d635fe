// fontcheck: how faithfully the embedded MSDF atlases reproduce their fonts on screen.
//   fontcheck [--fonts DIR] [--ttf DIR] [--readme FILE] [--top N] [--size PX]... [--no-mipmaps]
//             [--dump DIR] [Identifier...]
// Sizes are screen pixels per em, 48, 128 and 400 unless given.
// --dump writes a comparison picture (PPM) of each font's worst glyphs into DIR.
#include "atlas_sampler.h"
#include "font_description.h"
#include "glyph_check.h"
#include "reference_glyph.h"
#include "report.h"
#include "sha256.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Default screen sizes in pixels per em, used only when no --size is given.
constexpr int kSizes[] = {48, 128, 400};

struct Options {
    std::string fontsDir = "fonts";
    // Set from defaultTtfDir before the arguments are read, so --ttf overrides it.
    std::string ttfDir;
    std::string readme;
    std::string dumpDir;
    ReportOptions report;
    // If no identifiers are given on the command line, it is filled from the catalogue.
    std::vector<std::string> fonts;
    std::vector<int> sizes;
};

// The identifiers of <fontsDir>/fonts.txt (the first field of each line), in catalogue order.
std::vector<std::string> catalogueOf(const std::string& fontsDir) {
    // A missing fonts.txt reads as empty, which parseOptions then reports. For "Name|rest" the
    // identifier is "Name"; a line without '|' is taken whole, and lines starting with '#' are
    // skipped.
    std::vector<std::string> ids;
    std::ifstream list(fontsDir + "/fonts.txt");
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') ids.push_back(line.substr(0, line.find('|')));
    return ids;
}

std::string defaultTtfDir() {
    // The environment variable wins. Without it and without HOME, the cache is looked for under
    // the current directory.
    if (const char* cache = std::getenv("BLAZONET_FONT_CACHE")) return cache;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.cache/blazonet-fonts";
}

bool parseOptions(int argc, char** argv, Options& o) {
    o.ttfDir = defaultTtfDir();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option whose value is missing because it is the last argument falls through to the
        // final else and fails the parse, as does any unknown '-' option. --size needs a positive
        // number, so "--size 0" fails too.
        const bool hasValue = i + 1 < argc;
        if (arg == "--fonts" && hasValue)
            o.fontsDir = argv[++i];
        else if (arg == "--ttf" && hasValue)
            o.ttfDir = argv[++i];
        else if (arg == "--readme" && hasValue)
            o.readme = argv[++i];
        else if (arg == "--dump" && hasValue)
            o.dumpDir = argv[++i];
        else if (arg == "--top" && hasValue)
            o.report.offendersPerFont = size_t(std::atoi(argv[++i]));
        else if (arg == "--size" && hasValue && std::atoi(argv[i + 1]) > 0)
            o.sizes.push_back(std::atoi(argv[++i]));
        else if (arg == "--no-mipmaps")
            o.report.mipmaps = false;
        else if (!arg.empty() && arg[0] != '-')
            o.fonts.push_back(arg);
        else
            return false;
    }
    // Identifiers given on the command line replace the catalogue, which is read only when none
    // are given.
    if (o.fonts.empty()) o.fonts = catalogueOf(o.fontsDir);
    if (o.fonts.empty()) {
        std::fprintf(stderr, "fontcheck: no fonts listed in %s/fonts.txt\n", o.fontsDir.c_str());
        return false;
    }
    if (o.sizes.empty()) o.sizes.assign(std::begin(kSizes), std::end(kSizes));
    return true;
}

// Owns the library and the face, and the destructor frees the face before the library. bytes must
// stay alive and unchanged as long as face exists.
struct FreeTypeFont {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string bytes; // FreeType reads the face from this memory
    ~FreeTypeFont() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Opens the font file the atlas was generated from, refusing any other.
bool openSourceFont(const Options& o, const FontDescription& d, FreeTypeFont& font,
                    std::string& error) {
    // The file name comes from the name in the font's description, not from the identifier.
    const std::string path = o.ttfDir + "/" + d.name + ".ttf";
    if (!readFile(path, font.bytes, error)) {
        error += " (run scripts/fetch-fonts.sh, or pass --ttf DIR)";
        return false;
    }
    // Comparing with the digest recorded in the description ensures the reference is drawn from
    // the same file the atlas was generated from.
    if (sha256Hex(font.bytes) != d.sha256) {
        error = path + " is not the font file the atlas was made from (sha256 differs)";
        return false;
    }
    // If the library opens but the face does not, ~FreeTypeFont still releases the library.
    if (FT_Init_FreeType(&font.library) ||
        FT_New_Memory_Face(font.library, reinterpret_cast<const FT_Byte*>(font.bytes.data()),
                           FT_Long(font.bytes.size()), 0, &font.face)) {
        error = "FreeType cannot open " + path;
        return false;
    }
    return true;
}

std::string codeName(uint32_t codepoint) {
    char code[16];
    // At least four hex digits, so 65 gives "U+0041" and 0x1F600 gives "U+1F600".
    std::snprintf(code, sizeof code, "U+%04X", unsigned(codepoint));
    return code;
}

// Only the size and the mipmap choice vary; the origin and atlas scale keep the CheckSettings
// defaults. This keeps dumped pictures identical to the checks that were counted.
CheckSettings settingsFor(const Options& o, int pixelsPerEm) {
    CheckSettings settings;
    settings.pixelsPerEm = pixelsPerEm;
    settings.mipmaps = o.report.mipmaps;
    return settings;
}

bool writePpm(const std::string& path, const ComparisonImage& image, std::string& error) {
    // Binary PPM: the header "P6", width, height and 255, then the RGB bytes. A failed header, a
    // short write or a failed close all count as failure, and the file is closed even after a
    // failed write.
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height) > 0 &&
              std::fwrite(image.rgb.data(), 1, image.rgb.size(), f) == image.rgb.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) error = "cannot write " + path;
    return ok;
}

// Pictures of the worst glyphs, for whoever tunes the generator.
bool dumpOffenders(const Options& o, const FontDescription& description, const AtlasTexture& atlas,
                   FT_Face face, const FontResult& result, std::string& error) {
    // Walks the ranked offenders from the worst. It stops at the --top count or at the first
    // offender without artefacts.
    for (size_t i = 0; i < result.offenders.size() && i < o.report.offendersPerFont; ++i) {
        const Offender& offender = result.offenders[i];
        if (offender.errors.artefacts == 0) break;
        const CheckSettings settings = settingsFor(o, offender.pixelsPerEm);
        // Every glyph entry with the offender's code point gets a picture. Its reference is
        // rendered again because checkFont keeps no references.
        for (const CheckedGlyph& glyph : description.glyphs) {
            if (glyph.codepoint != offender.codepoint) continue;
            ReferenceGlyph reference;
            ComparisonImage image;
            if (!renderReference(face, glyph.codepoint, settings.pixelsPerEm, settings.originX,
                                 settings.originY, reference, error))
                return false;
            // The tallies are discarded here; only the picture is wanted.
            checkGlyph(atlas, description, glyph, reference, settings, &image);
            // For example <dumpDir>/<id>-U+0041-128.ppm.
            const std::string path = o.dumpDir + "/" + result.name + "-" +
                                     codeName(glyph.codepoint) + "-" +
                                     std::to_string(settings.pixelsPerEm) + ".ppm";
            if (!writePpm(path, image, error)) return false;
        }
    }
    return true;
}

// Loads the description (.json), the atlas (.png) and the matching source font, then checks each
// non-empty glyph at each size. Every check adds to that size's totals and also becomes one
// offender entry.
bool checkFont(const Options& o, const std::string& id, FontResult& result, std::string& error) {
    FontDescription description;
    AtlasTexture atlas;
    FreeTypeFont font;
    if (!loadFontDescription(o.fontsDir + "/" + id + ".json", description, error) ||
        !loadAtlasTexture(o.fontsDir + "/" + id + ".png", atlas, error) ||
        !openSourceFont(o, description, font, error))
        return false;
    result.name = id;
    for (int size : o.sizes) {
        const CheckSettings settings = settingsFor(o, size);
        SizeResult sizeResult;
        sizeResult.pixelsPerEm = size;
        for (const CheckedGlyph& glyph : description.glyphs) {
            // Empty glyphs are neither checked nor counted in glyphs.
            if (glyph.empty()) continue;
            ReferenceGlyph reference;
            if (!renderReference(font.face, glyph.codepoint, size, settings.originX,
                                 settings.originY, reference, error)) {
                // The message gets the font and code point prepended, since renderReference's
                // error names neither.
                error = id + " " + codeName(glyph.codepoint) + ": " + error;
                return false;
            }
            const GlyphErrors e = checkGlyph(atlas, description, glyph, reference, settings);
            sizeResult.errors.add(e);
            ++sizeResult.glyphs;
            result.offenders.push_back({glyph.codepoint, size, e});
        }
        result.sizes.push_back(sizeResult);
    }
    // Ranked once over all sizes together, so the worst list mixes sizes.
    rankOffenders(result.offenders);
    // Pictures are written only with --dump, and only after ranking, so they show the worst
    // glyphs.
    return o.dumpDir.empty() || dumpOffenders(o, description, atlas, font.face, result, error);
}

} // namespace

// Fonts are checked in order, and the first failing font ends the run before any report is
// printed. The exit status is 2 for bad arguments and 1 for a failed font or readme write.
int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: fontcheck [--fonts DIR] [--ttf DIR] [--readme FILE] "
                     "[--top N] [--size PX]... [--no-mipmaps] [--dump DIR] [Identifier...]\n");
        return 2;
    }
    std::vector<FontResult> results;
    for (const std::string& id : options.fonts) {
        std::fprintf(stderr, "fontcheck: %s\n", id.c_str());
        FontResult result;
        std::string error;
        if (!checkFont(options, id, result, error)) {
            std::fprintf(stderr, "fontcheck: %s\n", error.c_str());
            return 1;
        }
        results.push_back(std::move(result));
    }
    // The report goes to standard output; progress and errors go to standard error.
    std::printf("%s\nWorst glyphs (artefacts at px/em, far ones in brackets):\n%s",
                formatTable(results).c_str(), formatOffenders(results, options.report).c_str());
    std::string error;
    // The readme is rewritten only with --readme, and only after every font was checked.
    if (!options.readme.empty() &&
        !updateReadmeSection(options.readme, formatSection(results, options.report), error)) {
        std::fprintf(stderr, "fontcheck: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
