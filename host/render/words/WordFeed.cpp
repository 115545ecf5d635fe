#include "host/render/words/WordFeed.h"

#include "fx/clock/StepClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace render {
namespace {

// The delta the plug-in reads from the fixed-step setting the tool gives it.
double pluginDelta(const Rational& fps) {
    const double fixed = std::atof(fixedDeltaText(fps).c_str());
    return fixed > 0.1 ? 0.1 : fixed;
}

// `count` of the `slots` frames, evenly: slot floor(i * slots / count) for word i.
std::vector<int64_t> pickEvenly(const std::vector<int64_t>& slots, size_t count) {
    std::vector<int64_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(slots[i * slots.size() / count]);
    return out;
}

// Frames for the words of a line timed as a whole: its time, then its beats (or half beats).
std::vector<int64_t> spreadFrames(PluginBeats& beats, int64_t from, int64_t to, size_t count) {
    for (int division : {1, 2}) {
        std::vector<int64_t> slots = {from};
        for (int64_t f : beats.beatFrames(from, to, division))
            slots.push_back(f);
        if (slots.size() >= count) return pickEvenly(slots, count);
    }
    std::vector<int64_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(from + int64_t(double(i) * double(to - from) / double(count)));
    return out;
}

// The frame nearest a word's time; or the frame beside it where the plug-in starts a step, when
// that is within a frame of the time too: otherwise the step would restart the word's entrance
// one frame after it began.
int64_t wordFrame(PluginBeats& beats, const LyricWord& word) {
    const int64_t nearest = nearestFrame(word.time, beats.fps());
    if (word.text.empty() || beats.stepStartsAt(nearest)) return nearest;
    const double exact = word.time * beats.fps().value();
    for (int64_t f : {nearest + 1, nearest - 1})
        if (f >= 0 && std::fabs(double(f) - exact) <= 1.0 && beats.stepStartsAt(f)) return f;
    return nearest;
}

} // namespace

PluginBeats::PluginBeats(const BeatTiming& timing, int changeEvery)
    : timing_(timing), changeEvery_(changeEvery), delta_(pluginDelta(timing.fps)) {}

const fx::BeatSample& PluginBeats::sampleAt(int64_t frame) {
    // The host sends the beat, then the plug-in advances its clock: the same two calls here.
    const int64_t index = frame + timing_.leadIn;
    while (int64_t(samples_.size()) <= index) {
        if (timing_.sends()) {
            const BeatPosition p = timing_.at(int64_t(samples_.size()) - timing_.leadIn);
            fx::acceptBeatInfo(state_, float(p.bpm), p.barPhase);
        }
        samples_.push_back(fx::advanceBeats(state_, delta_));
    }
    return samples_[size_t(std::max<int64_t>(index, 0))];
}

double PluginBeats::beatsAt(int64_t frame) {
    return sampleAt(frame).beats;
}

int32_t PluginBeats::stepAt(int64_t frame) {
    const fx::BeatSample& s = sampleAt(frame);
    return fx::stepAt(s.beats, changeEvery_, 0, s.beatsPerBar, s.bars);
}

bool PluginBeats::stepStartsAt(int64_t frame) {
    if (frame <= -timing_.leadIn) return true;
    return stepAt(frame) != stepAt(frame - 1);
}

std::vector<int64_t> PluginBeats::beatFrames(int64_t from, int64_t to, int division) {
    std::vector<int64_t> frames;
    for (int64_t f = std::max<int64_t>(from + 1, 1); f < to; ++f)
        if (std::floor(beatsAt(f) * division) != std::floor(beatsAt(f - 1) * division))
            frames.push_back(f);
    return frames;
}

double firstDownbeatTime(const BeatTiming& timing) {
    if (timing.track) return std::max(0.0, firstDownbeatAfter(*timing.track, timing.silentUntil));
    if (timing.bpm <= 0) return 0.0;
    const double bar = 60.0 * timing.beatsPerBar / timing.bpm;
    return timing.barOffset - std::floor(timing.barOffset / bar) * bar;
}

int64_t nearestFrame(double t, const Rational& fps) {
    return std::max<int64_t>(0, std::llround(t * fps.value()));
}

std::string singleWordText(const std::string& word) {
    return word.empty() ? std::string() : word + "|";
}

std::vector<WordCue> timedCues(const Lyrics& lyrics, PluginBeats& beats, int64_t endFrame) {
    std::vector<WordCue> cues;
    const std::vector<LyricLine>& lines = lyrics.lines;
    int64_t longestSpan = 0;
    std::vector<int64_t> starts;
    for (const LyricLine& l : lines)
        starts.push_back(nearestFrame(l.time, beats.fps()));
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        longestSpan = std::max(longestSpan, starts[i + 1] - starts[i]);
    for (size_t i = 0; i < lines.size(); ++i) {
        const LyricLine& line = lines[i];
        const int64_t from = starts[i];
        int64_t to = i + 1 < lines.size() ? starts[i + 1] : std::max(endFrame, from + 1);
        if (i + 1 == lines.size() && longestSpan > 0) to = std::min(to, from + longestSpan);
        if (line.words.empty()) {
            cues.push_back({from, "", false, line.time});
            continue;
        }
        const bool wordTimes = line.words.front().time >= 0;
        const std::vector<int64_t> frames =
            wordTimes ? std::vector<int64_t>{} : spreadFrames(beats, from, to, line.words.size());
        for (size_t w = 0; w < line.words.size(); ++w) {
            const LyricWord& word = line.words[w];
            const int64_t frame = wordTimes ? wordFrame(beats, word) : frames[w];
            const double time = wordTimes ? word.time : double(frame) / beats.fps().value();
            cues.push_back({frame, word.text, false, time});
        }
    }
    // Two words on one frame would hide the first: each gets a frame of its own.
    for (size_t i = 1; i < cues.size(); ++i)
        cues[i].frame = std::max(cues[i].frame, cues[i - 1].frame + 1);
    if (cues.empty() || cues.front().frame > 0) cues.insert(cues.begin(), {0, "", false, 0.0});
    return cues;
}

WordFeed::WordFeed(const Lyrics& lyrics, const BeatTiming& timing, int changeEvery,
                   int64_t endFrame)
    : timed_(true), beats_(timing, changeEvery) {
    cues_ = timedCues(lyrics, beats_, endFrame);
}

WordFeed::WordFeed(std::vector<std::string> words, float gaps, const BeatTiming& timing,
                   int changeEvery)
    : beats_(timing, changeEvery), words_(std::move(words)), gaps_(gaps) {
    // The downbeat's frame; where the plug-in starts a step a frame off it, that frame, so the
    // first word does not show for one frame only.
    const int64_t c = int64_t(std::ceil(firstDownbeatTime(timing) * timing.fps.value() - 1e-6));
    firstFrame_ = c;
    if (!beats_.stepStartsAt(c)) {
        if (c > 0 && beats_.stepStartsAt(c - 1))
            firstFrame_ = c - 1;
        else if (beats_.stepStartsAt(c + 1))
            firstFrame_ = c + 1;
    }
}

bool WordFeed::cueAt(int64_t frame, WordCue& cue) {
    if (timed_) {
        if (nextCue_ >= cues_.size() || cues_[nextCue_].frame != frame) return false;
        cue = cues_[nextCue_++];
        cue.next = !cue.text.empty() && !beats_.stepStartsAt(frame);
        return true;
    }
    if (frame < firstFrame_) {
        if (frame != 0) return false;
        cue = {0, "", false, 0.0}; // nothing before the first downbeat
        return true;
    }
    if (frame > firstFrame_ && !beats_.stepStartsAt(frame)) return false;
    ++step_;
    const bool gap = step_ > 0 && gaps_ > fx::stepWordHash(int32_t(step_ % 0x40000000));
    cue.frame = frame;
    cue.text = gap || words_.empty() ? std::string() : words_[wordIndex_++ % words_.size()];
    cue.next = frame == firstFrame_ && !beats_.stepStartsAt(frame);
    return true;
}

} // namespace render
