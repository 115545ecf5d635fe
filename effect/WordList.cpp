#include "effect/WordList.h"

#include <algorithm>

namespace blazonet {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

bool inRange(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Bytes in the sequence that `lead` starts; 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// Decodes the `length`-byte sequence at `bytes[at]`; false when a continuation byte is missing.
bool decodeSequence(std::string_view bytes, std::size_t at, std::size_t length, char32_t& out) {
    char32_t value = static_cast<unsigned char>(bytes[at]) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[at + k]);
        if (!isContinuation(byte)) return false;
        value = (value << 6) | (byte & 0x3F);
    }
    out = value;
    return true;
}

bool isDelimited(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char32_t c) { return c == U'|' || c == U'/' || c == U'\n'; });
}

bool isSeparator(char32_t c, bool delimited) {
    if (c == U'\n' || c == U'\r') return true;
    return delimited ? (c == U'|' || c == U'/') : (c == U' ' || c == U'\t');
}

// Trims spaces (only U+0020), cuts to the word limit and appends what is left.
void appendWord(std::u32string_view word, std::vector<Word>& wordList) {
    const std::size_t first = word.find_first_not_of(U' ');
    if (first == std::u32string_view::npos) return;
    const std::size_t last = word.find_last_not_of(U' ');
    const std::size_t length = std::min(last + 1 - first, kMaxWordLength);
    wordList.emplace_back(word.substr(first, length));
}

} // namespace

std::u32string decodeUtf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(lead);
        if (length == 0) { // continuation byte out of place, or 0xF8..0xFF
            ++i;
            continue;
        }
        if (bytes.size() - i < length) break; // the text ends inside the sequence
        char32_t value = 0;
        if (!decodeSequence(bytes, i, length, value)) { // drop the lead byte, resync after it
            ++i;
            continue;
        }
        if (value != kByteOrderMark) out.push_back(value);
        i += length;
    }
    return out;
}

char32_t toUpperCase(char32_t c) {
    const bool odd = (c & 1) != 0;
    if (inRange(c, U'a', U'z')) return c - 0x20;
    if (inRange(c, 0xE0, 0xFE) && c != 0xF7) return c - 0x20;
    if (inRange(c, 0x100, 0x137) || inRange(c, 0x14A, 0x177)) {
        return (odd && c != 0x131) ? c - 1 : c; // dotless i has no upper case of its own here
    }
    if (inRange(c, 0x139, 0x148) || inRange(c, 0x179, 0x17E)) return odd ? c : c - 1;
    if (c == 0x1A1 || c == 0x1B0) return c - 1; // o and u with horn
    if (inRange(c, 0x1EA0, 0x1EF9)) return odd ? c - 1 : c;
    return c;
}

std::u32string toUpperCase(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out)
        c = toUpperCase(c);
    return out;
}

void parseWordList(std::string_view text, std::vector<Word>& wordList) {
    wordList.clear();
    const std::u32string upper = toUpperCase(decodeUtf8(text));
    const std::u32string_view view(upper);
    const bool delimited = isDelimited(view);
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= view.size() && wordList.size() < kMaxWords; ++i) {
        if (i < view.size() && !isSeparator(view[i], delimited)) continue;
        appendWord(view.substr(begin, i - begin), wordList);
        begin = i + 1;
    }
}

} // namespace blazonet
