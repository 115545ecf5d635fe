#include "charset.h"

#include <map>

namespace {

void addRange(std::vector<uint32_t>& set, uint32_t first, uint32_t last) {
    for (uint32_t c = first; c <= last; ++c)
        set.push_back(c);
}

std::vector<uint32_t> commonSet() {
    std::vector<uint32_t> set;
    addRange(set, 0x20, 0x7E);
    for (uint32_t c : {0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xAB, 0xAE, 0xB0, 0xB6, 0xB7, 0xBB})
        set.push_back(c);
    addRange(set, 0xBF, 0xFF);
    // Vietnamese letters.
    for (uint32_t c :
         {0x102, 0x103, 0x110, 0x111, 0x128, 0x129, 0x168, 0x169, 0x1A0, 0x1A1, 0x1AF, 0x1B0})
        set.push_back(c);
    addRange(set, 0x1EA0, 0x1EF9);
    for (uint32_t c :
         {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2122})
        set.push_back(c);
    return set;
}

const std::vector<uint32_t> kArrows = {0x2190, 0x2191, 0x2192, 0x2193};

std::vector<uint32_t> withArrows(std::initializer_list<uint32_t> more) {
    std::vector<uint32_t> s = kArrows;
    s.insert(s.end(), more);
    return s;
}

const std::map<std::string, std::vector<uint32_t>>& addedSymbols() {
    static const std::map<std::string, std::vector<uint32_t>> symbols = [] {
        std::vector<uint32_t> inter =
            withArrows({0x25A0, 0x25A1, 0x25B2, 0x25BC, 0x25C6, 0x25C7, 0x25CB, 0x25CF, 0x2605,
                        0x2606, 0x2661, 0x2665, 0x2713});
        std::vector<uint32_t> shapes = withArrows({0x25A0, 0x25A1, 0x25B2, 0x25BC, 0x25C6, 0x25C7});
        return std::map<std::string, std::vector<uint32_t>>{
            {"ArchivoBlack", kArrows},
            {"InterBlack", inter},
            {"Anton", shapes},
            {"LeagueGothic", {}},
            {"KanitBlackItalic", withArrows({0x25A0, 0x25B2, 0x25BC, 0x25C6})},
            {"BarlowBlackItalic", {}},
            {"MontserratBlackItalic", shapes},
            {"InterBold", inter},
        };
    }();
    return symbols;
}

} // namespace

std::vector<uint32_t> characterSet(const std::string& identifier) {
    std::vector<uint32_t> set = commonSet();
    auto it = addedSymbols().find(identifier);
    if (it != addedSymbols().end()) set.insert(set.end(), it->second.begin(), it->second.end());
    return set;
}

bool isKnownFont(const std::string& identifier) {
    return addedSymbols().count(identifier) != 0;
}
