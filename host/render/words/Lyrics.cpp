/*
 * Parses lyrics in plain or timed form: lines with one or more [mm:ss.xx] times, optional
 * <mm:ss.xx> word times, and ID tags such as [offset:...]. parseLyrics reads each line into a
 * RawLine with readLine, which consumes the leading bracket tags and passes the rest to
 * readWordTimes. If any line has a time, the whole file is timed: checkOrder demands that times go
 * forward, and timedLines applies the offset, copies lines that have several times and sorts them.
 * Otherwise each non-blank line becomes untimed words. A result with no words is an error either
 * way.
 */
#include "host/render/words/Lyrics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace render {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// "|" and "/" split words inside the plug-in, so in a lyric they only separate.
std::string withoutSeparators(std::string s) {
    std::replace(s.begin(), s.end(), '|', ' ');
    std::replace(s.begin(), s.end(), '/', ' ');
    return s;
}

// The separators are blanked first, so "a|b" gives two words.
std::vector<std::string> splitOnSpace(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(withoutSeparators(text));
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// For example, 75.5 gives "01:15.50"; %05.2f pads the seconds to five characters.
std::string formatTime(double t) {
    char b[32];
    const int minutes = int(t / 60);
    std::snprintf(b, sizeof b, "%02d:%05.2f", minutes, t - 60.0 * minutes);
    return b;
}

std::string at(int line) {
    return "line " + std::to_string(line) + ": ";
}

// One line of the file with its tags taken apart; times are as written (no offset yet).
struct RawLine {
    int number = 0;
    std::vector<double> times;    // line times [mm:ss.xx], in the order written
    std::vector<LyricWord> units; // with word times: text from one word time to the next
    // Set once any <...> word time is read on the line.
    bool wordTimed = false;
    std::string text; // without word times: the text after the line times
};

// "[ar:Someone]": a tag of letters before a colon; the offset tag moves every time.
bool readIdTag(const std::string& body, RawLine& line, double& offsetSeconds, std::string& error) {
    const size_t colon = body.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalpha(static_cast<unsigned char>(body[i])) && body[i] != '#') return false;
    std::string key = body.substr(0, colon);
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (key != "offset") return true;
    const std::string value = trimmed(body.substr(colon + 1));
    char* end = nullptr;
    const long ms = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') {
        error = at(line.number) + "unreadable offset [" + body + "] (want milliseconds, e.g. " +
                "[offset:+250])";
        return false;
    }
    offsetSeconds = double(ms) / 1000.0;
    return true;
}

// A time tag "[...]" or "<...>" that starts at `pos`; false with a message when it cannot be read.
bool readTimeTag(const std::string& s, size_t pos, char close, int number, double& t, size_t& next,
                 std::string& error) {
    const size_t end = s.find(close, pos);
    const std::string tag = end == std::string::npos ? s.substr(pos) : s.substr(pos, end - pos + 1);
    if (end == std::string::npos || !parseLyricTime(s.substr(pos + 1, end - pos - 1), t)) {
        const char* want = close == ']' ? "[mm:ss.xx]" : "<mm:ss.xx>";
        error = at(number) + "unreadable time " + tag + " (want " + want + ")";
        return false;
    }
    next = end + 1;
    return true;
}

// Splits the text after the line times into the pieces that follow each word time.
bool readWordTimes(const std::string& rest, RawLine& line, std::string& error) {
    std::string piece;
    double pieceTime = -1;
    // A piece with a time but no text is kept as a timed blank. Untimed empty pieces are dropped.
    // Text before the first word time gets time -1.
    auto flush = [&] {
        const std::string text = trimmed(withoutSeparators(piece));
        if (!text.empty() || pieceTime >= 0) line.units.push_back({text, pieceTime});
        piece.clear();
    };
    for (size_t i = 0; i < rest.size();) {
        // A '<' not followed by a digit stays part of the text.
        if (rest[i] == '<' && i + 1 < rest.size() && isDigit(rest[i + 1])) {
            flush();
            // readTimeTag moves i past the '>', and continue skips the increment.
            if (!readTimeTag(rest, i, '>', line.number, pieceTime, i, error)) return false;
            line.wordTimed = true;
            continue;
        }
        piece += rest[i++];
    }
    flush();
    return true;
}

bool readLine(const std::string& raw, int number, RawLine& line, double& offsetSeconds,
              std::string& error) {
    line.number = number;
    std::string s = raw;
    // Drops the carriage return of CRLF files; the file is read in binary mode.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    size_t pos = 0;
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
    while (pos < s.size() && s[pos] == '[') {
        // Time tags can stack, as in "[00:10.00][01:20.00]text", each adding a line time.
        if (pos + 1 < s.size() && isDigit(s[pos + 1])) {
            double t = 0;
            if (!readTimeTag(s, pos, ']', number, t, pos, error)) return false;
            line.times.push_back(t);
            continue;
        }
        const size_t end = s.find(']', pos);
        // An unclosed bracket, or a non-time bracket after line times, ends the tags; the rest is
        // text.
        if (end == std::string::npos || !line.times.empty()) break;
        const std::string body = s.substr(pos + 1, end - pos - 1);
        if (!readIdTag(body, line, offsetSeconds, error)) {
            // Only a bad offset sets error, so any other failed tag, such as "[Chorus]", becomes
            // text.
            if (!error.empty()) return false;
            break; // "[Chorus]" and the like are text
        }
        // "[ar:Someone]" stands alone (or beside more tags); with words after it, it was meant
        // as a time and must not swallow them.
        pos = end + 1;
        while (pos < s.size() && isSpace(s[pos]))
            ++pos;
        // A tag-only line is done: no times and no text, so it is skipped later.
        if (pos == s.size()) return true;
        if (s[pos] == '[') continue;
        error = at(number) + "unreadable time [" + body + "] before \"" + trimmed(s.substr(pos)) +
                "\" (want [mm:ss.xx]; a tag such as [ar:...] stands on a line of its own)";
        return false;
    }
    const std::string rest = s.substr(pos);
    if (!readWordTimes(rest, line, error)) return false;
    // Without word times, readWordTimes left the whole rest as one unit; the raw text replaces it
    // so it can be split into words later.
    if (!line.wordTimed) {
        line.units.clear();
        line.text = rest;
    } else if (line.times.empty()) {
        // Word times alone: the line starts with its first word, which must have a time.
        if (line.units.front().time < 0) {
            error = at(number) + "text before the first word time, and no line time [mm:ss.xx]";
            return false;
        }
        line.times.push_back(line.units.front().time);
    } else if (line.times.size() > 1) {
        error = at(number) + "a line with word times <mm:ss.xx> takes one line time, not " +
                std::to_string(line.times.size());
        return false;
    }
    return true;
}

// Times must not go back: each line's time, then its word times, in the order of the file.
bool checkOrder(const std::vector<RawLine>& raw, std::string& error) {
    // Starting at -1 lets a first time of 00:00.00 pass.
    double last = -1;
    int lastLine = 0;
    for (const RawLine& line : raw) {
        if (line.times.empty()) continue;
        auto check = [&](double t, bool strictly) {
            if (t > last || (!strictly && t == last)) {
                last = t;
                lastLine = line.number;
                return true;
            }
            error = at(line.number) + "time " + formatTime(t) + " comes before " +
                    formatTime(last) +
                    (lastLine == line.number ? std::string(" earlier on the line")
                                             : " on line " + std::to_string(lastLine)) +
                    ": times must go forward";
            return false;
        };
        // Only a line's first time joins the order, so repeated lines such as [00:10.00][01:20.00]
        // may jump ahead and back. A line may share its time with the previous one, which
        // timedLines later rejects when no word time sits between the two.
        if (!check(line.times.front(), false)) return false;
        bool firstWord = true;
        for (const LyricWord& w : line.units) {
            if (w.time < 0) continue;
            if (!check(w.time, !firstWord)) return false;
            firstWord = false;
        }
    }
    return true;
}

// Line times as the file gives them, a line with several times copied to each, in time order.
bool timedLines(const std::vector<RawLine>& raw, double offset, Lyrics& out, std::string& error) {
    // Untimed lines with text are errors in a timed file, while blank and tag-only lines are
    // skipped. Times have the offset subtracted and are clamped at 0, so with an offset of 500,
    // lines at 00:00.10 and 00:00.20 both become 0 and are reported as two lines at the same time.
    // Words without a time take their line's time. The stable sort keeps file order for equal
    // times before duplicates are rejected. [00:10.00][00:30.00]A and [00:20.00]B become A, B, A.
    for (const RawLine& line : raw) {
        if (line.times.empty()) {
            if (!trimmed(line.text).empty() || !line.units.empty()) {
                error = at(line.number) + "text without a time [mm:ss.xx] in a timed lyric";
                return false;
            }
            continue;
        }
        for (double t : line.times) {
            LyricLine l{std::max(0.0, t - offset), line.number, {}};
            if (line.wordTimed) {
                for (const LyricWord& w : line.units)
                    l.words.push_back(
                        {w.text, w.time < 0 ? l.time : std::max(0.0, w.time - offset)});
            } else {
                for (const std::string& w : splitOnSpace(line.text))
                    l.words.push_back({w, -1});
            }
            out.lines.push_back(l);
        }
    }
    std::stable_sort(out.lines.begin(), out.lines.end(),
                     [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
    for (size_t i = 1; i < out.lines.size(); ++i)
        if (out.lines[i].time == out.lines[i - 1].time) {
            error = at(out.lines[i].number) + "two lines at " + formatTime(out.lines[i].time) +
                    " (the other is line " + std::to_string(out.lines[i - 1].number) + ")";
            return false;
        }
    return true;
}

} // namespace

// Timed blanks have empty text and are not counted.
size_t Lyrics::wordCount() const {
    size_t n = 0;
    for (const LyricLine& l : lines)
        for (const LyricWord& w : l.words)
            n += !w.text.empty();
    return n;
}

// Minutes are any number of digits, seconds exactly two digits below 60, and an optional fraction
// of 1 to 3 digits after '.' or ':'. "01:05.5" gives 65.5. "1:65", "00:05." and "00:05.1234" are
// rejected.
bool parseLyricTime(const std::string& text, double& seconds) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 3 > text.size()) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!isDigit(text[i])) return false;
    if (!isDigit(text[colon + 1]) || !isDigit(text[colon + 2])) return false;
    size_t i = colon + 3;
    double fraction = 0, scale = 0.1;
    if (i < text.size()) {
        if (text[i] != '.' && text[i] != ':') return false; // some writers use mm:ss:xx
        if (++i == text.size() || text.size() - i > 3) return false;
        // scale steps 0.1, 0.01, 0.001 for each fraction digit.
        for (; i < text.size(); ++i, scale /= 10) {
            if (!isDigit(text[i])) return false;
            fraction += (text[i] - '0') * scale;
        }
    }
    const double minutes = std::atof(text.substr(0, colon).c_str());
    const int secs = (text[colon + 1] - '0') * 10 + (text[colon + 2] - '0');
    if (secs >= 60) return false;
    seconds = minutes * 60 + secs + fraction;
    return true;
}

bool parseLyrics(const std::string& text, Lyrics& out, std::string& error) {
    out = Lyrics{};
    // Cleared because readLine treats an empty error as "this bracket is text", so a stale message
    // would abort the parse.
    error.clear();
    std::string body = text;
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    std::vector<RawLine> raw;
    // Each offset tag overwrites the one before, and the last one read applies to every line,
    // since offsets are applied only after all lines are read.
    double offset = 0;
    std::istringstream in(body);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        RawLine r;
        if (!readLine(line, number, r, offset, error)) return false;
        // One timed line makes the whole file timed, and then any untimed text line fails in
        // timedLines.
        out.timed = out.timed || !r.times.empty();
        raw.push_back(r);
    }
    if (out.timed) {
        if (!checkOrder(raw, error) || !timedLines(raw, offset, out, error)) return false;
    } else {
        // Blank lines are dropped, but the remaining lines keep their original numbers.
        for (const RawLine& r : raw) {
            LyricLine l{-1, r.number, {}};
            for (const std::string& w : splitOnSpace(r.text))
                l.words.push_back({w, -1});
            if (!l.words.empty()) out.lines.push_back(l);
        }
    }
    if (out.wordCount() == 0) {
        error = out.timed ? "no words in any timed line" : "no words: the lyric is empty";
        return false;
    }
    return true;
}

bool readLyrics(const std::string& path, Lyrics& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read lyrics '" + path + "'";
        return false;
    }
    std::stringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        error = "cannot read lyrics '" + path + "'";
        return false;
    }
    if (parseLyrics(s.str(), out, error)) return true;
    // Parse errors get the path as a prefix; read errors already name it.
    error = path + ": " + error;
    return false;
}

// If the text contains "|", "/" or a newline, only those separate words and spaces stay inside
// them: "hello world|again" gives "hello world" and "again". Otherwise whitespace splits the
// words. Only spaces are trimmed from the ends of a word, and empty words are dropped.
std::vector<std::string> splitWordsText(const std::string& text) {
    const bool delimited = text.find_first_of("|/\n") != std::string::npos;
    const char* separators = delimited ? "|/\n\r" : " \t\n\r";
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        const size_t b = word.find_first_not_of(' ');
        if (b != std::string::npos)
            words.push_back(word.substr(b, word.find_last_not_of(' ') - b + 1));
        word.clear();
    };
    for (char c : text) {
        if (std::strchr(separators, c))
            flush();
        else
            word += c;
    }
    flush();
    return words;
}

} // namespace render
