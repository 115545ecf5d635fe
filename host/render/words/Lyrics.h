#pragma once
// Lyrics for a render: LRC with line times [mm:ss.xx] and, in its enhanced form, word
// times <mm:ss.xx>, or plain text without times. Plain functions, no GL and no files
// but the one read.
#include <string>
#include <vector>

namespace render {

/// One word (or the text between two word times, which may hold spaces) and when it is sung;
/// time below 0: not given, the word is placed on the beats of its line. Empty text with a time
/// ends the word before it.
struct LyricWord {
    std::string text;
    double time = -1;
};

/// One lyric line as it comes in the file: its time (below 0 in untimed text), its line number
/// in the file, and its words in order. A timed line without words clears the screen.
struct LyricLine {
    double time = -1;
    int number = 0;
    std::vector<LyricWord> words;
};

struct Lyrics {
    bool timed = false; // any line time in the file
    std::vector<LyricLine> lines;
    /// Every word in order, ignoring times.
    size_t wordCount() const;
};

/// Parses LRC or plain text. False with "line N: ..." for bad times, times out of order, a
/// timed file with text outside a timed line, or text without any word.
bool parseLyrics(const std::string& text, Lyrics& out, std::string& error);

/// Reads and parses a file; the error then starts with the file's name.
bool readLyrics(const std::string& path, Lyrics& out, std::string& error);

/// The words of a "Words" parameter text, split the way the plug-in splits it: on "|", "/"
/// and line breaks when the text holds any of "|", "/" or a line feed, else on spaces, tabs
/// and line breaks; spaces trimmed, empty words dropped. No limit on the count.
std::vector<std::string> splitWordsText(const std::string& text);

/// "mm:ss", "mm:ss.x", "mm:ss.xx" or "mm:ss.xxx" (minutes any width) in seconds; false if not.
bool parseLyricTime(const std::string& text, double& seconds);

} // namespace render
