/*
 * Exercises the word-list parser, the lenient UTF-8 decoder and the upper-case mapping.
 * Table-driven cases compare what parseWordList produces with the expected words and also run
 * wordListViolation from the fuzz checks, where an empty string means the list is valid. Limit
 * tests cover the kMaxWords cap, empty words that take no slot, and replacement of the earlier
 * list. Random bytes and texts cut inside a multi-byte sequence, both at the host's 4096-byte
 * size, check that any input still gives a valid list.
 */
#include "effect/WordList.h"
#include "fuzz/WordListChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace blazonet {
namespace {

using Words = std::vector<Word>;

// Builds `count` code points cycling through 26 letters from `first`; for example, a count of 28
// gives A to Z, then A and B.
std::u32string letters(std::size_t count, char32_t first = U'A') {
    std::u32string out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(first + static_cast<char32_t>(i % 26));
    return out;
}

// Narrows each code point to a char by truncation, which round-trips only for ASCII such as the
// default output of letters().
std::string ascii(const std::u32string& text) {
    return std::string(text.begin(), text.end());
}

// Parses into a fresh vector, so a result never carries words left over from an earlier list.
Words parse(std::string_view text) {
    Words words;
    parseWordList(text, words);
    return words;
}

struct ParseCase {
    const char* name;
    std::string text;
    Words expected;
};

// Lets gtest print a failing case by its name instead of dumping its text and words.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseWordList : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWordList, GivesTheExpectedWords) {
    const ParseCase& c = GetParam();
    const Words words = parse(c.text);
    EXPECT_EQ(words, c.expected);
    // The independent checks must accept the result too, not only the exact expected words.
    EXPECT_EQ(wordListViolation(c.text, words), "");
}

// Supplies the generated test names, which gtest requires to be unique and made of letters, digits
// and underscores.
std::string printCaseName(const ::testing::TestParamInfo<ParseCase>& info) {
    return info.param.name;
}

// The cases show these rules: a '|', '/' or line feed makes the text delimited, which keeps inner
// spaces and tabs but trims spaces. Plain text splits on blank runs. Words are upper-cased and cut
// to 40 code points after trimming, so 50 letters keep the first 40. A sequence truncated at the
// end is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseWordList,
    ::testing::Values(
        ParseCase{
            "DefaultText", "TELL|ME|WHY|BABE|SAME", {U"TELL", U"ME", U"WHY", U"BABE", U"SAME"}},
        ParseCase{"PlainSplitsOnSpaces", "tell me why", {U"TELL", U"ME", U"WHY"}},
        ParseCase{"PlainSkipsBlankRuns", "  tell\t\tme  \r why ", {U"TELL", U"ME", U"WHY"}},
        ParseCase{"DelimitedKeepsInnerSpace", "TELL ME|WHY", {U"TELL ME", U"WHY"}},
        ParseCase{"SlashTrimsSpaces", "a / b", {U"A", U"B"}},
        ParseCase{"LineFeedDelimits", "tell me\nwhy", {U"TELL ME", U"WHY"}},
        ParseCase{"CrLf", "A\r\nB", {U"A", U"B"}},
        ParseCase{"LoneCarriageReturnIsPlain", "A\rB", {U"A", U"B"}},
        ParseCase{"TabBelongsToDelimitedWord", "a|b\tc", {U"A", U"B\tC"}},
        ParseCase{"TabNotTrimmed", "a|\tb |c", {U"A", U"\tB", U"C"}},
        ParseCase{"SeparatorRuns", "||A||", {U"A"}}, ParseCase{"Empty", "", {}},
        ParseCase{"OnlySeparatorsAndSpaces", " | ", {}}, ParseCase{"Latin1", "été", {U"ÉTÉ"}},
        ParseCase{"SharpSStays", "straße", {U"STRAßE"}}, ParseCase{"YDiaeresisStays", "ÿ", {U"ÿ"}},
        ParseCase{"LatinExtendedA", "łódź", {U"ŁÓDŹ"}}, ParseCase{"KraStays", "ĸ", {U"ĸ"}},
        ParseCase{"Vietnamese", "việt|ơn|ưu", {U"VIỆT", U"ƠN", U"ƯU"}},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBFtell|me", {U"TELL", U"ME"}},
        ParseCase{"OverlongNulIsPartOfWord",
                  std::string("A\xC0\x80"
                              "B"),
                  {std::u32string(U"A\0B", 3)}},
        ParseCase{"LongWordCut", ascii(letters(50)), {letters(40)}},
        ParseCase{"TrimBeforeCut", "  " + ascii(letters(45)) + "|x", {letters(40), U"X"}},
        ParseCase{
            "CutKeepsSpaceAt40", "q|" + ascii(letters(39)) + " zz", {U"Q", letters(39) + U" "}},
        ParseCase{"TruncatedSequenceEndsText", "ab|cd\xC3", {U"AB", U"CD"}}),
    printCaseName);

// Three hundred words, "W0" to "W299", go in; only the first kMaxWords survive, and the last one
// kept, "W255", shows that the cap is 256.
TEST(ParseWordListLimits, KeepsTheFirst256Words) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "w" + std::to_string(i) + " ";
    const Words words = parse(text);
    ASSERT_EQ(words.size(), kMaxWords);
    EXPECT_EQ(words.front(), U"W0");
    EXPECT_EQ(words.back(), U"W255");
}

// The 300 separators around blanks give only empty words, so none counts toward the cap and "last"
// still comes through.
TEST(ParseWordListLimits, EmptyWordsDoNotTakeSlots) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "  |";
    text += "last";
    EXPECT_EQ(parse(text), Words{U"LAST"});
}

// The output is cleared before parsing, and empty text leaves it empty.
TEST(ParseWordListLimits, ReplacesThePreviousList) {
    Words words = {U"OLD", U"LIST"};
    parseWordList("new", words);
    EXPECT_EQ(words, Words{U"NEW"});
    parseWordList("", words);
    EXPECT_TRUE(words.empty());
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u32string expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeUtf8 : public ::testing::TestWithParam<DecodeCase> {};

// The cases pin down the leniency. A lead byte cut at the end is dropped, and a bad continuation
// after a three-byte lead drops only that lead. Stray continuations and invalid leads vanish, and
// byte order marks are removed anywhere. Surrogates and values up to 0x1FFFFF pass through
// unchanged.
TEST_P(DecodeUtf8, DecodesLeniently) {
    EXPECT_EQ(decodeUtf8(GetParam().bytes), GetParam().expected);
}

std::string printDecodeName(const ::testing::TestParamInfo<DecodeCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8,
    ::testing::Values(
        DecodeCase{"TwoBytes", "\xC3\xA9", U"\u00E9"},
        DecodeCase{"ThreeBytes", "\xE2\x82\xAC", U"\u20AC"},
        DecodeCase{"FourBytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        DecodeCase{"CutAtEndDropsLead", "AB\xC3", U"AB"},
        DecodeCase{"CutStopsDecoding",
                   "\xF0"
                   "AB",
                   U""},
        DecodeCase{"BadContinuationDropsLeadOnly",
                   "\xE2"
                   "AB",
                   U"AB"},
        DecodeCase{"StrayContinuationsDropped",
                   "\xE2\x82"
                   "A\x80\xBF",
                   U"A"},
        DecodeCase{"InvalidLeadsDropped",
                   "\xF8\xFF"
                   "A\xFE",
                   U"A"},
        DecodeCase{"OverlongNul", std::string("\xC0\x80", 2), std::u32string(1, U'\0')},
        DecodeCase{"ByteOrderMarkAnywhere",
                   "\xEF\xBB\xBF"
                   "A\xEF\xBB\xBF"
                   "B",
                   U"AB"},
        DecodeCase{"SurrogatePassesThrough", "\xED\xA0\x80", std::u32string(1, char32_t{0xD800})},
        DecodeCase{"BeyondUnicodePassesThrough", "\xF7\xBF\xBF\xBF",
                   std::u32string(1, char32_t{0x1FFFFF})}),
    printDecodeName);

// The table maps ASCII and Latin-1 lower-case letters, except 0xF7, 0xDF and 0xFF. It maps Latin
// Extended-A pairs, with odd code points going to the even one below, but 0x130, 0x131, 0x138,
// 0x149 and 0x17F stay. It also maps 0x1A1, 0x1B0 and the pairs from 0x1EA1 to 0x1EF9.
TEST(ToUpperCase, MapsTheTableAndLeavesTheRest) {
    const std::vector<std::pair<char32_t, char32_t>> cases = {
        {U'a', U'A'},        {U'z', U'Z'},     {U'{', U'{'},     {U'A', U'A'},     {0xE0, 0xC0},
        {0xF6, 0xD6},        {0xF7, 0xF7},     {0xFE, 0xDE},     {0xDF, 0xDF},     {0xFF, 0xFF},
        {0x100, 0x100},      {0x101, 0x100},   {0x12F, 0x12E},   {0x130, 0x130},   {0x131, 0x131},
        {0x137, 0x136},      {0x138, 0x138},   {0x139, 0x139},   {0x13A, 0x139},   {0x148, 0x147},
        {0x149, 0x149},      {0x14A, 0x14A},   {0x14B, 0x14A},   {0x177, 0x176},   {0x178, 0x178},
        {0x17A, 0x179},      {0x17E, 0x17D},   {0x17F, 0x17F},   {0x1A1, 0x1A0},   {0x1B0, 0x1AF},
        {0x1A0, 0x1A0},      {0x1E9F, 0x1E9F}, {0x1EA1, 0x1EA0}, {0x1EF9, 0x1EF8}, {0x1EFB, 0x1EFB},
        {0x10FFFF, 0x10FFFF}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(toUpperCase(in), out) << std::hex << "U+" << static_cast<uint32_t>(in);
    }
}

// Covers every code point below 0x20000: one output per input, and a second pass changes nothing.
TEST(ToUpperCase, IsIdempotentAndKeepsLength) {
    std::u32string all;
    for (char32_t c = 0; c < 0x20000; ++c)
        all.push_back(c);
    const std::u32string once = toUpperCase(all);
    ASSERT_EQ(once.size(), all.size());
    EXPECT_EQ(toUpperCase(once), once);
}

// Any bytes a host may send must give a valid list; the host cuts texts to 4096 bytes.
TEST(ParseWordListBadInput, RandomBytesGiveAValidList) {
    // A fixed seed makes any failing round reproducible.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(1, 255); // hosts send C strings: no NUL
    for (int round = 0; round < 200; ++round) {
        // The length is 4096 bytes, the longest text a host sends.
        std::string text(4096, ' ');
        for (char& b : text)
            b = static_cast<char>(byte(random));
        const Words words = parse(text);
        ASSERT_EQ(wordListViolation(text, words), "") << "round " << round;
    }
}

// Each word is 20 euro signs of 3 bytes plus '|', 61 bytes, so the last word starts at 67 * 61 =
// 4087. The cuts from 4088 to 4096 all end inside it.
TEST(ParseWordListBadInput, TextCutInsideASequence) {
    const std::string euro = "\xE2\x82\xAC";
    std::string word;
    for (int i = 0; i < 20; ++i)
        word += euro;
    std::string text;
    for (int i = 0; i < 68; ++i)
        text += word + "|"; // 61 bytes a word, 4148 in all
    const std::size_t lastWordStart = 67 * 61;
    for (std::size_t cut = lastWordStart + 1; cut <= 4096; ++cut) {
        const std::string host = text.substr(0, cut);
        const Words words = parse(host);
        ASSERT_EQ(wordListViolation(host, words), "") << "cut " << cut;
        // This counts the complete euro signs in the cut last word. For a cut of 4094, (4094 -
        // 4087) / 3 = 2, giving 68 words ending in two euros. For a cut of 4088 it is 0: the lone
        // lead byte is dropped, and the list ends with the 67th full word.
        const std::size_t whole = (cut - lastWordStart) / euro.size();
        ASSERT_EQ(words.size(), whole > 0 ? 68u : 67u) << "cut " << cut;
        EXPECT_EQ(words.back(), std::u32string(whole > 0 ? whole : 20, U'\u20AC')) << "cut " << cut;
    }
}

} // namespace
} // namespace blazonet
