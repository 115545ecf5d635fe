// The catalogue of embedded fonts: display names in "Font" option order and their records.
#include "fx/text/EmbeddedFont.h"

#include <iterator>

namespace fx {

// Defined by the sources generated from fonts/<Identifier>.json and .png.
namespace fontdata {
extern const EmbeddedFont ArchivoBlack;
extern const EmbeddedFont InterBlack;
extern const EmbeddedFont Anton;
extern const EmbeddedFont LeagueGothic;
extern const EmbeddedFont KanitBlackItalic;
extern const EmbeddedFont BarlowBlackItalic;
extern const EmbeddedFont MontserratBlackItalic;
extern const EmbeddedFont InterBold;
} // namespace fontdata

namespace {

struct CatalogRow {
    const char* name;
    const EmbeddedFont* font;
};

// Constant-initialised, so complete before any code of the library runs.
constexpr CatalogRow kCatalog[] = {
    {"Archivo Black", &fontdata::ArchivoBlack},
    {"Inter Black", &fontdata::InterBlack},
    {"Anton", &fontdata::Anton},
    {"League Gothic", &fontdata::LeagueGothic},
    {"Kanit Black Italic", &fontdata::KanitBlackItalic},
    {"Barlow Black Italic", &fontdata::BarlowBlackItalic},
    {"Montserrat Black Italic", &fontdata::MontserratBlackItalic},
    {"Inter Bold", &fontdata::InterBold},
};
constexpr int32_t kFallbackRow = 2; // Anton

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
