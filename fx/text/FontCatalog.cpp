// The catalogue of embedded fonts: display names in "Font" option order and their records.
#include "fx/text/EmbeddedFont.h"

#include <iterator>

namespace fx {

// Defined by the sources generated from fonts/<Identifier>.json and .png.
namespace fontdata {
#define BLAZONET_FONT(identifier, displayName) extern const EmbeddedFont identifier;
#include "FontList.inc"
#undef BLAZONET_FONT
} // namespace fontdata

namespace {

struct CatalogRow {
    const char* identifier;
    const char* name;
    const EmbeddedFont* font;
};

// Constant-initialised, so complete before any code of the library runs. The rows follow
// fonts/fonts.txt.
constexpr CatalogRow kCatalog[] = {
#define BLAZONET_FONT(identifier, displayName) {#identifier, displayName, &fontdata::identifier},
#include "FontList.inc"
#undef BLAZONET_FONT
};

constexpr bool sameText(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// By identifier: comparing the records' addresses is not a constant expression under
// the sanitizers.
constexpr int32_t rowOf(const char* identifier) {
    for (size_t i = 0; i < std::size(kCatalog); ++i)
        if (sameText(kCatalog[i].identifier, identifier)) return int32_t(i);
    return -1;
}
constexpr int32_t kFallbackRow = rowOf("Anton");
static_assert(kFallbackRow >= 0, "the fallback font is in the catalogue");

const CatalogRow& catalogRow(int32_t index) {
    return index >= 0 && index < fontCount() ? kCatalog[index] : kCatalog[0];
}

} // namespace

int32_t fontCount() {
    return int32_t(std::size(kCatalog));
}

const char* fontName(int32_t index) {
    return catalogRow(index).name;
}

const EmbeddedFont& fontData(int32_t index) {
    return *catalogRow(index).font;
}

const EmbeddedFont& fallbackFont() {
    return *kCatalog[kFallbackRow].font;
}

} // namespace fx
