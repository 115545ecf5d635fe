#pragma once
// Which word the plug-in shows on which frame of a render. The tool feeds the words
// itself, one at a time through the "Words" text, and fires "Next" where a word must start
// a step the beat would not start: so a lyric of any length is shown whole, each word on
// the frame of its time with its entrance, and plain words start on the first downbeat.
// Plain functions and state, no GL.
#include "fx/clock/FrameClock.h"
#include "host/render/beat/BeatSchedule.h"
#include "host/render/words/Lyrics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

/// The plug-in's beat position frame by frame, computed with the plug-in's own clock code from
/// what a render sends it, so the tool knows the frames on which the plug-in starts a step.
class PluginBeats {
  public:
    /// `changeEvery` is the "Change Every" option index (steps of 1, 2, 4 or 8 beats).
    PluginBeats(const BeatTiming& timing, int changeEvery);

    /// Beat position the plug-in computes for `frame` (from -leadIn on: the frames it renders
    /// before the first written one).
    double beatsAt(int64_t frame);
    /// True when the plug-in starts a step at `frame` by itself (always on its first frame).
    bool stepStartsAt(int64_t frame);
    /// Frames in (from, to) on which floor(beats * division) changes: beats (1), half beats (2).
    std::vector<int64_t> beatFrames(int64_t from, int64_t to, int division);
    int changeEvery() const { return changeEvery_; }
    const Rational& fps() const { return timing_.fps; }

  private:
    BeatTiming timing_;
    int changeEvery_;
    double delta_;
    fx::BeatState state_;
    std::vector<fx::BeatSample> samples_;

    const fx::BeatSample& sampleAt(int64_t frame);
    int32_t stepAt(int64_t frame); // the plug-in's step at `frame`, bars of any length
};

/// Before frame `frame`: set the "Words" text to `text` (empty: no word), and fire "Next" when
/// `next` (the word starts a step that the beat does not).
struct WordCue {
    int64_t frame = 0;
    std::string text;
    bool next = false;
    double time = 0; // when the lyric says (seconds), for messages
};

/// Seconds from the start to the first downbeat the plug-in is sent (0 when it free-runs).
double firstDownbeatTime(const BeatTiming& timing);

/// The frame nearest to time t.
int64_t nearestFrame(double t, const Rational& fps);

/// Cues of a timed lyric: each word at the frame nearest its time (a later one where two
/// would share a frame), a line without word times spread over the beats of its span (half
/// beats, then even spacing, when it has more words than beats), blank where a line clears.
/// `endFrame` bounds the span of the last line. `next` is left for the feed to decide.
std::vector<WordCue> timedCues(const Lyrics& lyrics, PluginBeats& beats, int64_t endFrame);

/// Feeds the plug-in frame by frame: a timed lyric's cues, or plain words stepped on the beat.
class WordFeed {
  public:
    /// A timed lyric.
    WordFeed(const Lyrics& lyrics, const BeatTiming& timing, int changeEvery, int64_t endFrame);
    /// Plain words, one a step from the first downbeat, in order, cycling; a step that "Word
    /// Gaps" (0..1) leaves empty delays the next word instead of skipping it. The first
    /// step always shows a word.
    WordFeed(std::vector<std::string> words, float gaps, const BeatTiming& timing, int changeEvery);

    /// What to tell the plug-in before `frame`; frames come in increasing order from 0.
    /// False when nothing changes at that frame.
    bool cueAt(int64_t frame, WordCue& cue);

    bool timed() const { return timed_; }
    /// The timed cues (empty for plain words).
    const std::vector<WordCue>& cues() const { return cues_; }
    /// The first frame of plain words: the first downbeat.
    int64_t firstWordFrame() const { return firstFrame_; }

  private:
    bool timed_ = false;
    PluginBeats beats_;
    std::vector<WordCue> cues_;
    size_t nextCue_ = 0;
    std::vector<std::string> words_;
    float gaps_ = 0;
    int64_t firstFrame_ = 0;
    int64_t step_ = -1;
    size_t wordIndex_ = 0;
};

/// The text that makes the plug-in's word list exactly this one word (spaces inside kept).
std::string singleWordText(const std::string& word);

} // namespace render
