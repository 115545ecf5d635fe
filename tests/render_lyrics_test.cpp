// Lyrics for blazonet-render: the LRC reader (good and bad files), the word feed checked
// against the plug-in's own clock and sequencer code, and a render read back frame by frame
// to see each word start on the frame of its time.
#include "effect/Sequencer.h"
#include "host/render/words/Lyrics.h"
#include "host/render/words/WordFeed.h"
#include "host/render/words/WordParameters.h"
#include "render_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace rendertest;
using render::Lyrics;
using render::LyricWord;

namespace {

// "text@time" per word; a line as "time: words".
std::string describe(const Lyrics& l) {
    // Builds one text line per lyric line: the line time with three decimals and a colon, then
    // each word after a space, with "@" and its time only when that time is not negative. An end
    // mark thus appears as a bare "@11.600" after a space, and plain text lines print their time
    // as -1.000.
    std::string s;
    for (const render::LyricLine& line : l.lines) {
        char b[64];
        std::snprintf(b, sizeof b, "%.3f:", line.time);
        s += b;
        for (const LyricWord& w : line.words) {
            s += " " + w.text;
            if (w.time >= 0) {
                std::snprintf(b, sizeof b, "@%.3f", w.time);
                s += b;
            }
        }
        s += "\n";
    }
    return s;
}

// The expected strings show the reader's rules at work. Tags such as [ar:] drop out, and a
// positive [offset:+500] takes 0.5 s off every time, so 2.00 becomes 1.500. A third field, as in
// [00:04:50], counts hundredths and gives 4.500. A line with two time tags is listed once per
// time, in sorted order.
TEST(RenderLyrics, ReadsLineTimesWordTimesAndPlainText) {
    struct Case {
        const char* name;
        std::string text;
        bool timed;
        std::string lines;
    } cases[] = {
        {"line times, tags and a blank line",
         "[ar:Someone]\n[ti:A Song]\n\n[00:01.50]Tell me why\n[00:04.25]\n[01:02.125]babe\n", true,
         "1.500: Tell me why\n4.250:\n62.125: babe\n"},
        {"word times with an end mark",
         "[00:10.00]<00:10.00>Tell <00:10.40>me <00:10.90>why<00:11.60>\n", true,
         "10.000: Tell@10.000 me@10.400 why@10.900 @11.600\n"},
        {"text before the first word time takes the line's time", "[00:02.00]Oh <00:02.50>yeah\n",
         true, "2.000: Oh@2.000 yeah@2.500\n"},
        {"a unit with spaces stays one word; separators become spaces",
         "[00:01.00]<00:01.00>na na <00:02.00>AC/DC\n", true, "1.000: na na@1.000 AC DC@2.000\n"},
        {"one line at several times, sorted", "[00:01.00][00:05.00]la la\n[00:03.00]hey\n", true,
         "1.000: la la\n3.000: hey\n5.000: la la\n"},
        {"offset moves every time earlier; CRLF and a byte-order mark",
         "\xEF\xBB\xBF[offset:+500]\r\n[00:02.00]go\r\n[00:03.00]<00:03.00>now\r\n", true,
         "1.500: go\n2.500: now@2.500\n"},
        {"times without fraction, with one or three digits, and mm:ss:xx",
         "[0:01]a\n[00:02.5]b\n[00:03.250]c\n[00:04:50]d\n", true,
         "1.000: a\n2.500: b\n3.250: c\n4.500: d\n"},
        {"every metadata tag stays metadata, alone or beside another",
         "[ar:Someone]\n[ti:A Song]\n[al:An Album]\n[by:me] [length:03:20]\n[au:x]\n"
         "[re:tool]\n[ve:1.0]\n[offset:0]\n[#:a note]\n[00:01.00]one\n",
         true, "1.000: one\n"},
        {"word times without a line time", "<00:01.00>hey <00:01.50>you\n", true,
         "1.000: hey@1.000 you@1.500\n"},
        {"plain text: words in order, separators split", "tell me\nwhy|babe / same\n", false,
         "-1.000: tell me\n-1.000: why babe same\n"},
    };
    // Each case parses into a fresh Lyrics. A parse failure stops the test with the case name and
    // error, since comparing the descriptions would then say nothing.
    for (const Case& c : cases) {
        Lyrics l;
        std::string error;
        ASSERT_TRUE(render::parseLyrics(c.text, l, error)) << c.name << ": " << error;
        EXPECT_EQ(l.timed, c.timed) << c.name;
        EXPECT_EQ(describe(l), c.lines) << c.name;
    }
}

TEST(RenderLyrics, RefusesBadFilesNamingTheLine) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "no words"},
        {"\n  \n", "no words"},
        {"[ar:Someone]\n[00:01.00]\n", "no words in any timed line"},
        {"[00:01.00]one\n[00:0x.00]two\n", "line 2: unreadable time [00:0x.00]"},
        {"[00:01.00]one\n[00:61.00]two\n", "line 2: unreadable time [00:61.00]"},
        {"[00:01.00]one\n[00:02.00]two <00:02.5x>three\n", "line 2: unreadable time <00:02.5x>"},
        {"[00:01.00 one\n", "line 1: unreadable time [00:01.00 one"},
        {"[00:05.00]one\n[00:04.00]two\n", "line 2: time 00:04.00 comes before 00:05.00 on line 1"},
        {"[00:05.00]<00:05.00>a <00:05.50>b <00:05.20>c\n",
         "line 1: time 00:05.20 comes before 00:05.50 earlier on the line"},
        {"[00:05.00]<00:04.00>early\n", "line 1: time 00:04.00 comes before 00:05.00"},
        {"[00:01.00]<00:01.00>a <00:03.00>b\n[00:02.00]c\n", "line 2: time 00:02.00 comes before"},
        {"[00:01.00]one\nno time here\n", "line 2: text without a time"},
        {"[00:01.00][00:03.00]<00:01.00>a\n", "line 1: a line with word times"},
        {"[00:01.00][00:03.00]a\n[00:03.00]b\n", "two lines at 00:03.00"},
        {"[offset:soon]\n[00:01.00]a\n", "line 1: unreadable offset"},
        {"[00:01.00]one\n[xx:yy] FOUR\n", "line 2: unreadable time [xx:yy] before \"FOUR\""},
        {"[ar:Someone]\n[mm:ss]five\n", "line 2: unreadable time [mm:ss]"},
        {"[ti:Song][00:01.00]one\n[ab:cd] [ef:gh] six\n", "line 2: unreadable time [ef:gh]"},
        {"[00:01.00]a\nso <00:02.00>b\n", "line 2: text before the first word time"},
    };
    for (const Case& c : cases) {
        Lyrics l;
        std::string error;
        // The text must be refused, and the message only has to contain the wanted fragment.
        // Several fragments stop early: "two lines at 00:03.00" leaves out where they are.
        EXPECT_FALSE(render::parseLyrics(c.text, l, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos)
            << "text: " << c.text << "\nwanted: " << c.message << "\ngot: " << error;
    }
}

// Without a '|', the text splits at spaces, with a run of them counting once, and a lone '/'
// between spaces gives no word. With a '|', the text splits only at the bars, so "TELL ME" stays
// one word. Empty units are dropped, a line break splits, and an empty text gives an empty list.
TEST(RenderLyrics, WordsTextSplitsAsThePluginSplitsIt) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"TELL|ME|WHY", {"TELL", "ME", "WHY"}},
        {"tell me  why", {"tell", "me", "why"}},
        {"TELL ME|WHY", {"TELL ME", "WHY"}},
        {" a / b ", {"a", "b"}},
        {"||A||", {"A"}},
        {"A\r\nB", {"A", "B"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::splitWordsText(c.text), c.words) << c.text;
    // No cap: three hundred words stay three hundred.
    std::string many;
    // Each word is followed by a '|', so the trailing empty unit must be dropped for the count to
    // be exactly 300.
    for (int i = 0; i < 300; ++i)
        many += "w" + std::to_string(i) + "|";
    const auto words = render::splitWordsText(many);
    ASSERT_EQ(words.size(), 300u);
    EXPECT_EQ(words.back(), "w299");
}

// The plug-in's side of a render without GL: its clock and sequencer code, driven with what the
// tool sends and feeds, frame by frame. Records the word each frame shows ("" for none) and
// whether the word's entrance starts on that frame.
struct Shown {
    // One entry per frame, indexed by frame number: the text drawn, or "" when the step has no
    // word or the list is empty.
    std::vector<std::string> word;
    // True on frames where the sequencer's step index changed, which is where the test takes a
    // word's entrance to start.
    std::vector<bool> entrance;
};

// Loops from frame 0 to frames - 1. On each frame the feed may send a cue, the clock gives the
// beat position, the sequencer advances one frame, and the shown word is picked from the current
// list by step index.
Shown play(render::WordFeed& feed, const render::BeatTiming& timing, int changeEvery,
           int64_t frames) {
    render::PluginBeats clock(timing, changeEvery);
    blazonet::Sequencer sequencer;
    Shown shown;
    // Persists across frames: a cue replaces it, and frames without a cue keep showing from the
    // last list.
    std::string list = "TELL|ME|WHY|BABE|SAME"; // the plug-in's default, until fed
    for (int64_t f = 0; f < frames; ++f) {
        render::WordCue cue;
        bool next = false;
        // cue.next lasts only the frame it arrives on. next is false on every other frame, so each
        // cue fires Next at most once.
        if (feed.cueAt(f, cue)) {
            list = render::singleWordText(cue.text);
            next = cue.next;
        }
        blazonet::SequencerInput in;
        in.beats = clock.beatsAt(f);
        // One frame's length in seconds, den/num: 25/1 fps gives 0.04.
        in.deltaTime = float(double(timing.fps.den) / double(timing.fps.num));
        in.changeEvery = blazonet::ChangeEvery(changeEvery);
        in.wordGaps = 0; // the tool turns the plug-in's own gaps off
        in.nextFired = next;
        // Taken before advance, so the comparison below can tell whether this frame began a new
        // step.
        const int32_t before = sequencer.stepIndex;
        const blazonet::SequencerFrame step = sequencer.advance(in);
        const std::vector<std::string> words = render::splitWordsText(list);
        // The word is the step index modulo the list length: with five words, step 7 shows the
        // third. A step without a word, or an empty list, shows "".
        shown.word.push_back(step.stepHasWord && !words.empty()
                                 ? words[size_t(sequencer.stepIndex) % words.size()]
                                 : "");
        shown.entrance.push_back(sequencer.stepIndex != before);
    }
    return shown;
}

// Plain words: nothing before the first downbeat, the first word on it, then one word a step
// in order; a gap step shows nothing and delays the next word instead of skipping it.
TEST(RenderWordFeed, PlainWordsStartOnTheFirstDownbeatAndSkipNone) {
    const std::vector<std::string> words = {"A", "B", "C", "D", "E", "F", "G", "H"};
    struct Case {
        const char* name;
        double bpm, barOffset;
        int changeEvery;
        float gaps;
    } cases[] = {
        {"1 beat, downbeat 0.1 s in", 150, 0.1, 0, 0.0f},
        {"1 beat, downbeat 1.3 s in, gaps", 120, 1.3, 0, 0.6f},
        {"2 beats, downbeat at the start", 128, 0.0, 1, 0.4f},
        {"1 bar", 100, 0.75, 2, 0.0f},
        {"2 bars, the downbeat on an odd bar of the plug-in", 140, 1.0, 3, 0.3f},
        {"no tempo sent: the plug-in's own 120 bpm", 0, 0.0, 0, 0.4f},
    };
    // Frames per second as num/den. This is 25/1 here, matched by the 25 in the first-frame
    // formula below.
    const render::Rational fps{25, 1};
    for (const Case& c : cases) {
        // The two numbers are the tempo in bpm and the bar offset in seconds; the last field is
        // null in every case here.
        const render::BeatTiming timing{fps, c.bpm, c.barOffset, nullptr};
        render::WordFeed feed(words, c.gaps, timing, c.changeEvery);
        const int64_t frames = 2000;
        const Shown shown = play(feed, timing, c.changeEvery, frames);
        const double downbeat = render::firstDownbeatTime(timing);
        // Gives the first frame at or after the downbeat. At 25 fps, 0.1 s is 2.5, so frame 3, and
        // 1.3 s is 32.5, so frame 33. The 1e-6 keeps a downbeat that lands exactly on a frame from
        // being pushed one frame later by rounding.
        const int64_t first = int64_t(std::ceil(downbeat * 25 - 1e-6));
        SCOPED_TRACE(c.name);
        for (int64_t f = 0; f < first; ++f)
            ASSERT_EQ(shown.word[size_t(f)], "") << "frame " << f << " before the downbeat";
        EXPECT_EQ(shown.word[size_t(first)], "A");
        EXPECT_TRUE(shown.entrance[size_t(first)]);
        // Each new word is the next one of the list, whatever gaps came between.
        std::vector<std::string> order;
        int blanks = 0;
        for (int64_t f = first; f < frames; ++f) {
            const std::string& w = shown.word[size_t(f)];
            // Counts changes from a word to a blank: the bool adds 1 when frame f is blank and the
            // frame before held a word. The f > 0 check guards the index when the downbeat is
            // frame 0.
            if (w.empty()) blanks += f > 0 && !shown.word[size_t(f - 1)].empty();
            // A word is recorded on its entrance frame, and only if it differs from the last
            // recorded one, so a step that restarts the same word is not counted twice.
            if (!w.empty() && shown.entrance[size_t(f)] && (order.empty() || order.back() != w))
                order.push_back(w);
        }
        // At least eight entries means the list of eight was walked through fully once. The modulo
        // check below also covers any wrap back to "A".
        ASSERT_GE(order.size(), 8u);
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], words[i % words.size()]) << "word " << i;
        // Cases with gaps of 0.0 must show no blank after a word, and the cases from 0.3 to 0.6
        // must show at least one.
        EXPECT_EQ(blanks > 0, c.gaps > 0.2f) << "gap steps show nothing";
    }
}

// A timed lyric: each word's first frame is the frame nearest its time, its entrance starts
// there, and it stays until the next word; a line timed as a whole spreads its words over the
// beats of its span.
TEST(RenderWordFeed, TimedWordsStartOnTheFrameOfTheirTime) {
    // At 30 fps a time of t seconds lands near frame t*30: 0.50 s is frame 15, and 4.00 s is frame
    // 120.
    const render::Rational fps{30, 1};
    Lyrics lyrics;
    std::string error;
    // The lyric has word times with an end mark at 1.80 s, and a line timed only as a whole from
    // 2.00 s until the next line at 4.00 s. It then has more word times and an empty line at 5.00
    // s that ends the last word.
    ASSERT_TRUE(
        render::parseLyrics("[00:00.50]<00:00.50>one <00:00.93>two <00:01.21>three<00:01.80>\n"
                            "[00:02.00]four five six seven\n"
                            "[00:04.00]<00:04.00>eight <00:04.47>nine\n"
                            "[00:05.00]\n",
                            lyrics, error))
        << error;
    // At 120 bpm with no bar offset, beats fall every 15 frames. So 'nine' at 4.47 s, frame 134.1,
    // sits just before the beat on frame 135.
    const struct {
        const char* name;
        double bpm, barOffset;
        int changeEvery;
    } timings[] = {{"no tempo", 0, 0, 0},
                   {"120 bpm, 1 beat: 'nine' is a tenth of a frame before a beat", 120, 0, 0},
                   {"137 bpm, 1 beat", 137, 0.2, 0},
                   {"96 bpm, 1 bar", 96, 0.9, 2}};
    for (const auto& t : timings) {
        SCOPED_TRACE(t.name);
        const render::BeatTiming timing{fps, t.bpm, t.barOffset, nullptr};
        // The frame count given to the feed matches the 180 frames played, six seconds.
        render::WordFeed feed(lyrics, timing, t.changeEvery, 180);
        const Shown shown = play(feed, timing, t.changeEvery, 180);
        const struct {
            const char* word;
            double time;
        } timed[] = {{"one", 0.5}, {"two", 0.93}, {"three", 1.21}, {"eight", 4.0}, {"nine", 4.47}};
        for (const auto& w : timed) {
            int64_t firstFrame = -1;
            for (size_t f = 0; f < shown.word.size() && firstFrame < 0; ++f)
                if (shown.word[f] == w.word) firstFrame = int64_t(f);
            ASSERT_GE(firstFrame, 0) << w.word << " never shows";
            // The first frame may be at most one frame from the exact time: 'two' at 0.93 s is
            // frame 27.9, so frame 27 or 28 passes.
            EXPECT_LE(std::fabs(double(firstFrame) - w.time * 30), 1.0) << w.word;
            EXPECT_TRUE(shown.entrance[size_t(firstFrame)]) << w.word;
            // A beat step on the next frame would restart the entrance: where that frame is
            // within a frame of the time too, the word starts on it instead.
            if (std::fabs(double(firstFrame + 1) - w.time * 30) <= 1.0) {
                EXPECT_FALSE(shown.entrance[size_t(firstFrame) + 1])
                    << w.word << ": its entrance starts again a frame later";
            }
        }
        // Frame 10 is 0.33 s, before 'one' at 0.50 s.
        EXPECT_EQ(shown.word[10], "") << "nothing before the first word";
        // Frame 57 is 1.90 s: after the end mark at 1.80 s (frame 54) and before the next line at
        // 2.00 s (frame 60).
        EXPECT_EQ(shown.word[57], "") << "the end mark clears 'three'";
        // Frame 160 is 5.33 s, after the empty line at 5.00 s (frame 150).
        EXPECT_EQ(shown.word[160], "") << "the empty line clears 'nine'";
        // Frame 140 is 4.67 s, after 'nine' at 4.47 s and before the empty line, with no other
        // word between.
        EXPECT_EQ(shown.word[140], "nine") << "a word stays until the next";
        // Line-timed words: in order, the first on the line's time, each later one on a beat.
        render::PluginBeats clock(timing, t.changeEvery);
        // The beat frames over the span of "four five six seven", frames 60 to 120; they are used
        // only to check that each later word sits on one of them.
        const std::vector<int64_t> beats = clock.beatFrames(60, 120, 1);
        const char* spread[] = {"four", "five", "six", "seven"};
        int64_t last = -1;
        for (size_t i = 0; i < 4; ++i) {
            int64_t firstFrame = -1;
            // Only the line's span is searched, so each word is found where its own line shows it.
            for (size_t f = 60; f < 120 && firstFrame < 0; ++f)
                if (shown.word[f] == spread[i]) firstFrame = int64_t(f);
            // Strictly later than the previous word's first frame, which makes the order part of
            // the check.
            ASSERT_GT(firstFrame, last) << spread[i];
            // The first word takes the line's own time, 2.00 s, which is frame 60.
            if (i == 0)
                EXPECT_EQ(firstFrame, 60);
            else
                EXPECT_NE(std::find(beats.begin(), beats.end(), firstFrame), beats.end())
                    << spread[i] << " at frame " << firstFrame << " is not on a beat";
            last = firstFrame;
        }
    }
}

} // namespace

namespace {

// The raw output is sliced by this size, 320 by 180 like the empty.png the render is given. kFps
// matches both the --fps 25 passed to the tool and the -framerate given to ffmpeg.
constexpr int kWidth = 320, kHeight = 180, kFps = 25;

// Every frame of a rendered PNG folder, as RGBA, in one ffmpeg run.
std::vector<std::vector<uint8_t>> framesOf(const std::string& folder) {
    // ffmpeg reads the folder's numbered files through %06d.png and writes every frame as raw RGBA
    // bytes to standard output, returned here as one string.
    const std::string raw =
        runShell("ffmpeg -v error -nostdin -framerate 25 -i " + shellQuote(folder + "%06d.png") +
                 " -f rawvideo -pix_fmt rgba -");
    // One frame's bytes: 320 * 180 * 4 = 230400.
    const size_t size = size_t(kWidth) * kHeight * 4;
    std::vector<std::vector<uint8_t>> frames;
    // Cuts the stream into whole frames. A short remainder at the end is dropped, so a truncated
    // read shows up as a lower frame count.
    for (size_t at = 0; at + size <= raw.size(); at += size)
        frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + size));
    return frames;
}

// How many columns hold a bright pixel: the width of the word drawn (0: no word).
int wordWidth(const std::vector<uint8_t>& rgba) {
    // Only the red channel is tested. The break counts each column once, however many of its rows
    // are bright, so a frame with no bright red gives 0.
    int columns = 0;
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y)
            if (rgba[(size_t(y) * kWidth + size_t(x)) * 4] > 128) {
                ++columns;
                break;
            }
    return columns;
}

} // namespace

// The tool renders a word-timed lyric; read back, each word (told apart by its width: the words
// grow by a letter each) first shows within one frame of its time, in order, and the end mark
// clears it. With a tempo the plug-in's beat steps fall between the words, without one not.
TEST(RenderLyricsVideo, EachWordShowsFirstWithinAFrameOfItsTime) {
    TempDir dir;
    // The input is a single fully transparent black 320 by 180 frame, so nothing in it is bright.
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i color=c=black@0:s=320x180,format=rgba "
             "-frames:v 1 " +
             shellQuote(dir / "empty.png"));
    // The word start times from words.lrc below, in seconds and in the same order.
    const double times[] = {0.30, 0.62, 1.05, 1.49, 1.77};
    // Word k is k letters of M, so each word is wider than the one before. The final <00:02.20> is
    // the end mark.
    std::ofstream(dir / "words.lrc") << "[ti:widths]\n[00:00.30]<00:00.30>M <00:00.62>MM "
                                        "<00:01.05>MMM <00:01.49>MMMM <00:01.77>MMMMM<00:02.20>\n";
    // Every run shares these arguments. Each --set gives one parameter by name as Name=Value, and
    // the timing arguments below are appended, so only the tempo changes between runs.
    const std::vector<std::string> base = {dir / "empty.png",
                                           "-o",
                                           dir / "out/",
                                           "--frames",
                                           "60",
                                           "--fps",
                                           "25",
                                           "--lyrics",
                                           dir / "words.lrc",
                                           "--set",
                                           "Look=Natural",
                                           "--set",
                                           "Background=Black",
                                           "--set",
                                           "Beat Flash=0",
                                           "--set",
                                           "Floor Shadow=0",
                                           "--set",
                                           "Word Motion=Static",
                                           "--set",
                                           "Word Layout=Center",
                                           "--set",
                                           "Word Layer=In Front",
                                           "--set",
                                           "Word Size=0.2"};
    // There are three runs: no tempo, 137 bpm with a bar offset of 0.1, and 90 bpm stepping every
    // two beats. This puts the beat steps at different places relative to the word times.
    const std::vector<std::vector<std::string>> timings = {
        {},
        {"--bpm", "137", "--bar-offset", "0.1"},
        {"--bpm", "90", "--set", "Change Every=2 Beats"}};
    for (const auto& timing : timings) {
        // A tempo run is labelled by its bpm, the argument after "--bpm".
        SCOPED_TRACE(timing.empty() ? "no tempo" : timing[1]);
        // Clears the previous run's frames, since all three runs write into the same folder.
        fs::remove_all(dir.path / "out");
        const RunResult r = runTool(concat(base, timing), dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        // The count is five: the end mark is not counted as a word.
        EXPECT_NE(r.out.find("lyrics: 5 words"), std::string::npos) << r.out;
        const auto frames = framesOf(dir / "out/");
        ASSERT_EQ(frames.size(), 60u);
        std::vector<int> widths;
        for (const auto& f : frames)
            widths.push_back(wordWidth(f));
        std::vector<int> changes; // frames where the width changes
        for (size_t f = 1; f < widths.size(); ++f)
            if (widths[f] != widths[f - 1]) changes.push_back(int(f));
        // Any beat step that redrew or cleared a word would add a width change and fail here.
        ASSERT_EQ(changes.size(), 6u) << "five words and the end mark";
        EXPECT_EQ(widths[0], 0) << "nothing before the first word";
        for (size_t k = 0; k < 5; ++k) {
            // 'MM' at 0.62 s is frame 15.5, so a first frame of 15 or 16 passes.
            EXPECT_LE(std::fabs(changes[k] - times[k] * kFps), 1.0)
                << "word " << k + 1 << " first shows on frame " << changes[k];
            // The first word is compared with 0, and each later one with the width at the previous
            // word's first frame.
            EXPECT_GT(widths[size_t(changes[k])], k ? widths[size_t(changes[k - 1])] : 0)
                << "word " << k + 1 << " is not the next longer word";
        }
        // The end mark at 2.20 s is frame 55, so any change from frame 54 to 56 passes.
        EXPECT_LE(std::fabs(changes[5] - 2.20 * kFps), 1.0);
        // Frame 59, the last of 60, must be blank.
        EXPECT_EQ(widths.back(), 0) << "the end mark clears the last word";
    }
}

// Bad lyrics are refused before anything is written: exit 2, the line named.
TEST(RenderLyricsVideo, BadLyricsAreRefusedWithNothingWritten) {
    TempDir dir;
    // The second line's time is earlier than the first's.
    std::ofstream(dir / "bad.lrc") << "[00:02.00]one\n[00:01.00]two\n";
    std::ofstream(dir / "good.lrc") << "[00:01.00]one\n";
    std::ofstream(dir / "tag.lrc") << "[ar:Someone]\n[00:01.00]one\n[xx:yy] FOUR\n";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--lyrics", dir / "bad.lrc"}, "bad.lrc: line 2: time 00:01.00 comes before"},
        {{"--lyrics", dir / "missing.lrc"}, "cannot read lyrics"},
        {{"--lyrics", dir / "tag.lrc"}, "tag.lrc: line 3: unreadable time [xx:yy]"},
        {{"--lyrics", dir / "good.lrc", "--set", "Words=A|B"}, "keep one"},
        {{"--fit", "stretch"}, "--fit 'stretch': want cover or contain"},
    };
    // The --fit case shows that a bad option goes through the same refusal as bad lyrics. The
    // Words=A|B case refuses setting a word list together with --lyrics.
    for (const Case& c : cases) {
        // A listing is taken for each case; comparing it after the run shows that out.mp4, or any
        // other file, was not created.
        const auto before = dir.files();
        // The output out.mp4 and --seconds 1 are common to every case; the case's own arguments
        // are appended after them.
        const RunResult r =
            runTool(concat({"-o", dir / "out.mp4", "--seconds", "1"}, c.args), dir.path);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos)
            << "wanted " << c.message << "\ngot " << r.err;
        EXPECT_EQ(dir.files(), before) << c.message;
    }
}

// A render that ends before the lyric says which word is the first left out, and how many.
TEST(RenderLyricsVideo, ARenderShorterThanTheLyricSaysWhatIsLeftOut) {
    TempDir dir;
    std::ofstream(dir / "song.lrc") << "[00:00.10]<00:00.10>one <00:00.30>two\n"
                                       "[00:01.00]<00:01.00>three <00:01.20>four <00:01.60>five\n";
    // At 25 fps, 20 frames last 0.80 s and leave out the three words from 1.00 s. 38 frames last
    // 1.52 s and leave out only 'five' at 1.60 s. 50 frames last 2.00 s and show all five.
    struct Case {
        const char* frames;
        const char* message; // empty: nothing left out
    } cases[] = {
        {"20", "before the word \"three\" at 0:01.00: the last 3 words are not shown"},
        {"38", "before the word \"five\" at 0:01.60: the last 1 words are not shown"},
        {"50", ""},
    };
    for (const Case& c : cases) {
        const RunResult r = runTool({"-o", dir / "out/", "--size", "64x36", "--fps", "25",
                                     "--frames", c.frames, "--lyrics", dir / "song.lrc"},
                                    dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        // The summary, with the first and last word times, is printed whatever the render length.
        EXPECT_NE(r.out.find("lyrics: 5 words from 0:00.10 to 0:01.60"), std::string::npos)
            << r.out;
        // A non-empty message is looked for on standard error. With none, no "not shown" warning
        // may appear there.
        if (*c.message)
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("not shown"), std::string::npos) << r.err;
        // Clears the frames, so each case starts with no out folder.
        fs::remove_all(dir.path / "out");
    }
}

// The feed reads the words, gaps and step length in force after the user's settings; a timed
// lyric steps every two bars unless the user chose otherwise.
TEST(RenderWordFeed, ReadsTheWordSettingsAndLengthensStepsForTimedLyrics) {
    // A four-entry table: Words as text, Word Gaps as a standard value defaulting to 0.4, Change
    // Every as an option from 1 Beat to 2 Bars with values 0 to 3, and Next as an event.
    render::ParameterTable table(4);
    table[0] = {0, "Words", FF_TYPE_TEXT, 0, "TELL|ME", 0, 1, "Words", {}, {}};
    table[1] = {1, "Word Gaps", FF_TYPE_STANDARD, 0.4f, "", 0, 1, "Words", {}, {}};
    table[2] = {2,
                "Change Every",
                FF_TYPE_OPTION,
                0,
                "",
                0,
                3,
                "Timing",
                {"1 Beat", "2 Beats", "1 Bar", "2 Bars"},
                {0, 1, 2, 3}};
    table[3] = {3, "Next", FF_TYPE_EVENT, 0, "", 0, 1, "Timing", {}, {}};
    struct Case {
        const char* name;
        std::vector<render::ParameterAssignment> settings;
        std::string text;
        float gaps;
        // changeEvery is what the settings give; timedChangeEvery is what preferLongSteps leaves
        // for a timed lyric.
        int changeEvery, timedChangeEvery;
    } cases[] = {
        {"defaults", {}, "TELL|ME", 0.4f, 0, 3},
        {"set", {{0, true, 0, "A|B"}, {1, false, 0.1f, {}}, {2, false, 1, {}}}, "A|B", 0.1f, 1, 1},
        {"the last one wins", {{2, false, 2, {}}, {2, false, 0, {}}}, "TELL|ME", 0.4f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render::WordParameters p;
        std::string error;
        // One mutable list is shared by both reads and preferLongSteps, so the second read works
        // from the same settings.
        std::vector<render::ParameterAssignment> settings = c.settings;
        ASSERT_TRUE(render::readWordParameters(table, settings, p, error)) << error;
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.gaps, c.gaps);
        EXPECT_EQ(p.changeEvery, c.changeEvery);
        // With no Change Every setting, the value moves to 3, two bars. A value the user set is
        // kept, even 0 as in the last case.
        render::preferLongSteps(table, settings, p);
        EXPECT_EQ(p.changeEvery, c.timedChangeEvery);
        render::WordParameters again;
        // Reading again from the same table and settings must give the lengthened value, the one
        // the plug-in receives.
        ASSERT_TRUE(render::readWordParameters(table, settings, again, error));
        EXPECT_EQ(again.changeEvery, c.timedChangeEvery) << "the plug-in gets the same value";
    }
    render::WordParameters p;
    std::string error;
    // When the table has no Change Every entry, the read fails and the error names that parameter.
    EXPECT_FALSE(render::readWordParameters({table[0], table[1]}, {}, p, error));
    EXPECT_NE(error.find("Change Every"), std::string::npos) << error;
}
