/*
 * Builds the code point list an atlas covers: a fixed common set in fixed order, then a font's
 * added symbols, which parseSymbols reads from hexadecimal code points and FIRST-LAST runs.
 */
#include "charset.h"

#include <cstdlib>
#include <sstream>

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

} // namespace

std::vector<uint32_t> characterSet(const std::vector<uint32_t>& added) {
    std::vector<uint32_t> set = commonSet();
    // Added symbols are appended without removing duplicates, so one already in the common set
    // appears twice.
    set.insert(set.end(), added.begin(), added.end());
    return set;
}

bool parseSymbols(const std::string& text, std::vector<uint32_t>& out, std::string& error) {
    out.clear();
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const size_t dash = word.find('-');
        const std::string firstText = word.substr(0, dash);
        // A word without a dash is one code point: "263A" adds one value, "2190-2193" adds four.
        const std::string lastText = dash == std::string::npos ? firstText : word.substr(dash + 1);
        char* end = nullptr;
        const unsigned long first = std::strtoul(firstText.c_str(), &end, 16);
        const bool firstOk = !firstText.empty() && *end == '\0';
        const unsigned long last = std::strtoul(lastText.c_str(), &end, 16);
        // Rejects empty or partly non-hex halves, reversed runs, values past 0x10FFFF and codes
        // below space; on failure `out` keeps the symbols parsed so far.
        if (!firstOk || lastText.empty() || *end != '\0' || first > last || last > 0x10FFFF ||
            first < 0x20) {
            error = "symbols: \"" + word + "\" is not a code point or a FIRST-LAST run";
            return false;
        }
        addRange(out, uint32_t(first), uint32_t(last));
    }
    return true;
}
