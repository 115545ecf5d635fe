#pragma once
// Properties every parsed word list must have, whatever bytes it came from.
#include "effect/WordList.h"

#include <string>
#include <string_view>
#include <vector>

namespace blazonet {

inline bool containsAny(std::u32string_view text, std::u32string_view set) {
    return text.find_first_of(set) != std::u32string_view::npos;
}

/// Empty when `words`, parsed from `text`, is a valid list; otherwise what is wrong with it.
inline std::string wordListViolation(std::string_view text, const std::vector<Word>& words) {
    if (words.size() > kMaxWords) return "more than the word limit";
    const std::u32string decoded = decodeUtf8(text);
    const bool delimited = containsAny(decoded, U"|/\n");
    for (const Word& word : words) {
        if (word.empty() || word.size() > kMaxWordLength) return "word length out of range";
        if (toUpperCase(word) != word) return "word not upper case";
        // A trailing space survives only where cutting to the limit exposed it.
        if (word.front() == U' ') return "word not trimmed";
        if (word.back() == U' ' && word.size() < kMaxWordLength) return "word not trimmed";
        if (containsAny(word, U"|/\n\r")) return "separator inside a word";
        if (!delimited && containsAny(word, U" \t")) return "blank inside a plain-text word";
        if (word.find(char32_t{0xFEFF}) != Word::npos) return "byte-order mark inside a word";
    }
    const std::u32string upper = toUpperCase(decoded);
    if (toUpperCase(upper) != upper) return "upper-casing not idempotent";
    return {};
}

} // namespace blazonet
