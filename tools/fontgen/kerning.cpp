/*
 * Measures each ordered pair's kerning by shaping the two characters twice with HarfBuzz, once
 * with 'kern' off and once with it on, and taking the difference. Substitution features are off in
 * both runs, so a pair counts only while shaping keeps the glyphs the atlas draws. The font's
 * scale is set to its units per em, so positions come back in font units and are divided by upem
 * to give em. One buffer is cleared and reused for every shaping, and each HarfBuzz object is
 * released through HbPtr.
 */
#include "kerning.h"

#include <hb.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Overload resolution on the pointer type picks the matching HarfBuzz destroy call, so a single
// deleter type serves every HbPtr<T>.
struct HbDeleter {
    void operator()(hb_blob_t* p) const { hb_blob_destroy(p); }
    void operator()(hb_face_t* p) const { hb_face_destroy(p); }
    void operator()(hb_font_t* p) const { hb_font_destroy(p); }
    void operator()(hb_buffer_t* p) const { hb_buffer_destroy(p); }
};
template <typename T> using HbPtr = std::unique_ptr<T, HbDeleter>;

struct Glyph {
    uint32_t codepoint;
    hb_codepoint_t id;
};

// Substitutions would replace the glyphs the atlas draws, so only positioning may act.
constexpr const char* kNoSubstitution[] = {"rvrn", "ccmp", "locl", "liga", "clig",
                                           "dlig", "hlig", "calt", "rlig", "rclt"};

// Each tag in kNoSubstitution is disabled over the whole buffer and 'kern' is enabled or disabled
// per call; features not listed keep HarfBuzz's defaults.
std::vector<hb_feature_t> shapingFeatures(bool kern) {
    std::vector<hb_feature_t> features;
    for (const char* tag : kNoSubstitution)
        features.push_back(
            {hb_tag_from_string(tag, 4), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    features.push_back({HB_TAG('k', 'e', 'r', 'n'), kern ? 1u : 0u, HB_FEATURE_GLOBAL_START,
                        HB_FEATURE_GLOBAL_END});
    return features;
}

/// Shapes "a b" and returns the distance from a's drawn origin to b's, in font units;
/// false when shaping did not keep the two nominal glyphs.
bool pairDistance(hb_font_t* font, hb_buffer_t* buffer, const std::vector<hb_feature_t>& features,
                  const Glyph& a, const Glyph& b, long& distance) {
    // Clearing the contents also resets the buffer's properties, so direction and script are set
    // again after it on every call.
    hb_buffer_clear_contents(buffer);
    const uint32_t text[2] = {a.codepoint, b.codepoint};
    hb_buffer_add_utf32(buffer, text, 2, 0, 2);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
    hb_shape(font, buffer, features.data(), static_cast<unsigned>(features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    // A ligature, a decomposition or a substituted glyph changes the count or the ids, and such a
    // pair is skipped.
    if (count != 2 || info[0].codepoint != a.id || info[1].codepoint != b.id) return false;
    // b's origin sits at a's advance plus b's x offset, and a's at its own x offset, so kerning
    // applied to either advance or offsets is captured. Example: 600 + 0 - 0 without kerning and
    // 550 with it gives -50 units.
    distance = long(pos[0].x_advance) + pos[1].x_offset - pos[0].x_offset;
    return true;
}

// The copy is sorted as signed 32-bit and deduplicated, so the pair loop in extractKerning emits
// pairs already in the header's order; code points mapping to no glyph or to glyph 0 are dropped.
std::vector<Glyph> mappedGlyphs(hb_font_t* font, std::vector<uint32_t> codepoints) {
    std::sort(codepoints.begin(), codepoints.end(),
              [](uint32_t x, uint32_t y) { return int32_t(x) < int32_t(y); });
    codepoints.erase(std::unique(codepoints.begin(), codepoints.end()), codepoints.end());
    std::vector<Glyph> glyphs;
    for (uint32_t cp : codepoints) {
        hb_codepoint_t id = 0;
        if (hb_font_get_nominal_glyph(font, cp, &id) && id != 0) glyphs.push_back({cp, id});
    }
    return glyphs;
}

} // namespace

std::vector<KernPair> extractKerning(const std::string& ttfPath,
                                     const std::vector<uint32_t>& codepoints) {
    // The _or_fail variant returns null rather than an empty blob, so a missing or unreadable file
    // reaches the throw.
    HbPtr<hb_blob_t> blob(hb_blob_create_from_file_or_fail(ttfPath.c_str()));
    if (!blob) throw std::runtime_error("cannot read font file " + ttfPath);
    HbPtr<hb_face_t> face(hb_face_create(blob.get(), 0));
    const unsigned upem = hb_face_get_upem(face.get());
    // A zero upem would make the em division below meaningless, and a face without glyphs cannot
    // shape anything.
    if (hb_face_get_glyph_count(face.get()) == 0 || upem == 0)
        throw std::runtime_error(ttfPath + " is not a usable font file");
    HbPtr<hb_font_t> font(hb_font_create(face.get()));
    hb_font_set_scale(font.get(), int(upem), int(upem)); // font units, no rounding

    HbPtr<hb_buffer_t> buffer(hb_buffer_create());
    const std::vector<hb_feature_t> plain = shapingFeatures(false);
    const std::vector<hb_feature_t> kerned = shapingFeatures(true);
    const std::vector<Glyph> glyphs = mappedGlyphs(font.get(), codepoints);

    std::vector<KernPair> pairs; // built in (first, second) order, so already sorted
    // Every ordered pair, including a glyph with itself, is shaped twice: 100 glyphs give 10,000
    // pairs and 20,000 hb_shape calls.
    for (const Glyph& a : glyphs) {
        for (const Glyph& b : glyphs) {
            long without = 0, with = 0;
            if (!pairDistance(font.get(), buffer.get(), plain, a, b, without) ||
                !pairDistance(font.get(), buffer.get(), kerned, a, b, with) || with == without)
                continue;
            // Example: a difference of -50 units with upem 1000 stores -0.05 em.
            pairs.push_back({a.codepoint, b.codepoint, double(with - without) / upem});
        }
    }
    return pairs;
}
