#pragma once
// The lyric word list: UTF-8 text from the host split into upper-case words.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace blazonet {

/// One word as Unicode code points.
using Word = std::u32string;

constexpr std::size_t kMaxWordLength = 40; // code points per word
constexpr std::size_t kMaxWords = 256;     // words per list

/// Decodes UTF-8 leniently: malformed bytes are dropped, a sequence cut by the end of the
/// text ends decoding, U+FEFF is dropped, overlong and out-of-range values pass through.
std::u32string decodeUtf8(std::string_view bytes);

/// Upper case of one code point for Basic Latin, Latin-1, Latin Extended-A and Vietnamese.
char32_t toUpperCase(char32_t codePoint);

/// Same length as `text`, each code point mapped by toUpperCase.
std::u32string toUpperCase(std::u32string_view text);

/// Replaces `wordList` with the words of `text`: split on "|", "/" and line breaks when the
/// text holds any of "|", "/" or a line feed, else on spaces, tabs and line breaks; spaces
/// trimmed, each word cut to kMaxWordLength, empty words dropped, at most kMaxWords kept.
void parseWordList(std::string_view text, std::vector<Word>& wordList);

} // namespace blazonet
