// Feeds arbitrary bytes to the word list parser and checks the list it gives back.
#include "effect/WordList.h"
#include "fuzz/WordListChecks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using blazonet::Word;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "wordlist_fuzz: %s\n", what);
    std::abort();
}

// The parse as separate passes (split, trim, cut, drop empties, limit) to compare with the
// parser's single pass.
std::vector<Word> stepwiseWordList(std::string_view text) {
    const std::u32string upper = blazonet::toUpperCase(blazonet::decodeUtf8(text));
    const bool delimited = blazonet::containsAny(upper, U"|/\n");
    const std::u32string_view separators = delimited ? U"|/\n\r" : U" \t\n\r";
    std::vector<Word> split(1);
    for (char32_t c : upper) {
        if (separators.find(c) == std::u32string_view::npos) {
            split.back().push_back(c);
        } else if (!split.back().empty()) {
            split.emplace_back();
        }
    }
    std::vector<Word> words;
    for (Word& word : split) {
        word.erase(0, std::min(word.find_first_not_of(U' '), word.size()));
        word.erase(word.find_last_not_of(U' ') + 1); // npos + 1 == 0 clears an all-space word
        if (word.size() > blazonet::kMaxWordLength) word.resize(blazonet::kMaxWordLength);
        if (!word.empty()) words.push_back(word);
    }
    if (words.size() > blazonet::kMaxWords) words.resize(blazonet::kMaxWords);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (blazonet::decodeUtf8(text).size() > size) fail("more code points than bytes");

    std::vector<Word> words = {U"STALE", U"LIST"};
    blazonet::parseWordList(text, words);
    const std::string violation = blazonet::wordListViolation(text, words);
    if (!violation.empty()) fail(violation.c_str());
    if (words != stepwiseWordList(text)) fail("parser and stepwise parse disagree");
    return 0;
}
