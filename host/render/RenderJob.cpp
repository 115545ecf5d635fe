/*
 * Carries one render from command-line options to written output. prepare loads the plug-in and
 * checks everything the user gave: settings and presets, the contact-sheet parameter, the words,
 * the input, the soundtrack, the plan and the output path. It then finds or reads the beat and
 * adds the still-image defaults, and any failure prints a message and leaves a usage status. run
 * starts GL and adds lanes, opens a write-behind sink for any output that is not PNG, and loops
 * over the decoded frames, rendering a lead-in before the first, sending word cues and beat
 * positions, and handing each output to the sink. Both share the State record, and run expects
 * prepare to have returned true.
 */
#include "host/render/RenderJob.h"

#include "host/render/beat/BeatDetector.h"
#include "host/render/beat/BeatFile.h"
#include "host/render/beat/BeatSchedule.h"
#include "host/render/cli/ParameterSettings.h"
#include "host/render/cli/Progress.h"
#include "host/render/cli/RenderPlan.h"
#include "host/render/cli/StillDefaults.h"
#include "host/render/gpu/Renderer.h"
#include "host/render/run/Overlap.h"
#include "host/render/run/PhaseTimes.h"
#include "host/render/sink/ContactSheet.h"
#include "host/render/sink/FrameSink.h"
#include "host/render/source/FrameSource.h"
#include "host/render/source/InputProbe.h"
#include "host/render/source/SoundProbe.h"
#include "host/render/words/Lyrics.h"
#include "host/render/words/WordFeed.h"
#include "host/render/words/WordParameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace render {
namespace {

constexpr size_t kFramesInFlight = 3; // per side: decoded ahead, and waiting to be encoded

int fail(int code, const std::string& message) {
    return failWith(code, message);
}

// Settings are taken in command-line order, presets and NAME=VALUE alike, and each is appended to
// out; the first bad one stops with its error.
bool resolveSettings(const render::RenderOptions& o, const render::ParameterTable& table,
                     std::vector<render::ParameterAssignment>& out, std::string& error) {
    for (const render::SettingArgument& s : o.settings) {
        const bool ok = s.isPreset ? render::readPreset(table, s.text, out, error)
                                   : render::parseAssignment(table, s.text, out, error);
        if (!ok) return false;
    }
    return true;
}

// The option parameter a contact sheet walks through: the named one, else the first.
const host::ParameterInfo* sheetParameter(const render::RenderOptions& o,
                                          const render::ParameterTable& table, std::string& error) {
    const host::ParameterInfo* p = nullptr;
    if (o.sheetParameter.empty()) {
        // This keeps the first option parameter in table order. A null return always comes with
        // error set.
        for (const host::ParameterInfo& q : table)
            if (q.type == FF_TYPE_OPTION && !p) p = &q;
        if (!p) error = "the plug-in has no option parameter for a contact sheet";
        return p;
    }
    p = render::findParameter(table, o.sheetParameter);
    // A known parameter of another type gets a different message from a name that is unknown.
    if (!p || p->type != FF_TYPE_OPTION) {
        error = "--contact-sheet wants an option parameter; \"" + o.sheetParameter + "\" is " +
                (p ? "not one" : "unknown");
        return nullptr;
    }
    return p;
}

} // namespace

// prepare fills these fields from the options and run reads them. colourInGl stays false until run
// knows the GL renderer.
struct RenderJob::State {
    render::Renderer renderer;
    render::RenderOptions options;
    render::InputInfo input;
    render::RenderPlan plan;
    std::vector<render::ParameterAssignment> settings;
    const host::ParameterInfo* sheet = nullptr;
    render::Soundtrack sound;   // the input's first audio stream, or --audio's
    render::BeatAnalysis beats; // with --bpm auto
    render::Lyrics lyrics;      // with --lyrics
    render::WordParameters words;
    bool colourInGl = false; // video's colour converted on the GPU (decided once GL runs)
};

namespace {

using Job = RenderJob::State;

// Several audio streams (a guide voice and the song, languages): say which one is used.
void noteAudioStream(const render::Soundtrack& sound, bool chosen) {
    // Only inputs with two or more audio streams get the note, and the hint about picking another
    // stream appears only when the user chose none.
    if (sound.streams < 2) return;
    std::fprintf(stderr, "blazonet-render: '%s' has %d audio streams; using stream %d (%s)%s\n",
                 sound.path.c_str(), sound.streams, sound.stream, sound.codec.c_str(),
                 chosen ? "" : ": --audio-stream N (0 to N-1) picks another");
}

// The words come from --lyrics or the "Words" text and are fed to the plug-in one at a time;
// the plug-in's own gaps are off, since the feed leaves its gap steps empty itself.
bool setUpWords(Job& job, const render::ParameterTable& table, std::string& error) {
    if (!render::readWordParameters(table, job.settings, job.words, error)) return false;
    if (!job.options.lyrics.empty()) {
        // Words from both places are refused rather than merged.
        if (job.words.textSet) {
            error = "--lyrics and a \"Words\" setting both give the words: keep one";
            return false;
        }
        if (!render::readLyrics(job.options.lyrics, job.lyrics, error)) return false;
        // Only timed lyrics adjust the step settings.
        if (job.lyrics.timed) render::preferLongSteps(table, job.settings, job.words);
    }
    // Appended after every user setting, with the value 0 for the gaps parameter.
    job.settings.push_back({job.words.gapsIndex, false, 0.0f, {}});
    return true;
}

// A photo: defaults that show the words and the whole picture, before the user's settings.
void applyStillDefaults(Job& job, const render::ParameterTable& table) {
    const render::StillDefaults d =
        render::stillDefaults(table, job.input, job.options, job.settings);
    // The defaults go in front of the user's settings, so a user setting for the same parameter
    // comes later in the list.
    job.settings.insert(job.settings.begin(), d.settings.begin(), d.settings.end());
    if (d.contain) job.options.fit = render::Fit::Contain;
    if (!d.note.empty()) std::printf("%s\n", d.note.c_str());
    // Flushing here gets the note out before any later message on stderr.
    std::fflush(stdout);
}

// Timed lyrics give a feed of cues placed by their times. Otherwise the words are fed in order
// with the plug-in's gap setting: the lyric's words, or without --lyrics the "Words" text split
// into words.
std::unique_ptr<render::WordFeed> makeWordFeed(const Job& job, const render::BeatTiming& timing,
                                               int64_t expectedFrames) {
    if (job.lyrics.timed)
        return std::make_unique<render::WordFeed>(job.lyrics, timing, job.words.changeEvery,
                                                  expectedFrames);
    std::vector<std::string> words;
    for (const render::LyricLine& line : job.lyrics.lines)
        for (const render::LyricWord& w : line.words)
            words.push_back(w.text);
    // Without --lyrics the "Words" text replaces whatever the loop collected.
    if (job.options.lyrics.empty()) words = render::splitWordsText(job.words.text);
    return std::make_unique<render::WordFeed>(words, job.words.gaps, timing, job.words.changeEvery);
}

// Shows minutes and seconds to hundredths, with the seconds padded to five characters: 75.5 s
// gives 1:15.50 and 5 s gives 0:05.00.
std::string clockTime(double seconds) {
    char b[32];
    const int minutes = int(seconds / 60);
    std::snprintf(b, sizeof b, "%d:%05.2f", minutes, seconds - 60.0 * minutes);
    return b;
}

// What --lyrics will show, and what a render too short for the lyric leaves out.
void reportLyrics(const Job& job, const render::WordFeed& feed, int64_t frames) {
    if (job.options.lyrics.empty()) return;
    const double fps = job.plan.fps.value();
    const size_t count = job.lyrics.wordCount();
    if (!feed.timed()) {
        std::printf("lyrics: %zu words without times, one a step from the first downbeat "
                    "(%s)\n",
                    count, clockTime(double(feed.firstWordFrame()) / fps).c_str());
    } else {
        // start becomes the time of the first cue that has text, or stays -1. late counts text
        // cues at or past the last frame, and first points to the earliest of them. When frames is
        // 0 or less, no cue counts as late.
        size_t late = 0;
        const render::WordCue* first = nullptr;
        double start = -1;
        for (const render::WordCue& c : feed.cues())
            if (!c.text.empty() && start < 0) start = c.time;
        for (const render::WordCue& c : feed.cues())
            if (!c.text.empty() && frames > 0 && c.frame >= frames) {
                late += 1;
                if (!first) first = &c;
            }
        // The end time shown is that of the last cue, whether or not it carries text.
        std::printf("lyrics: %zu words from %s to %s\n", count, clockTime(start).c_str(),
                    clockTime(feed.cues().back().time).c_str());
        std::fflush(stdout);
        if (first)
            std::fprintf(stderr,
                         "blazonet-render: lyrics: the render ends at %s, before the word \"%s\" "
                         "at %s: the last %zu words are not shown (render longer, or with the "
                         "song's whole length)\n",
                         clockTime(double(frames) / fps).c_str(), first->text.c_str(),
                         clockTime(first->time).c_str(), late);
    }
    std::fflush(stdout);
}

// The sound under the render: --audio's file, else a video input's own; --bpm auto needs one.
bool findSoundtrack(Job& job, std::string& error) {
    const render::RenderOptions& o = job.options;
    if (!o.audio.empty()) {
        if (!render::probeSoundtrack(o.audio, false, job.sound, error, o.audioStream)) {
            error = "--audio: " + error;
            return false;
        }
        if (!job.sound.present()) {
            error = "--audio: '" + o.audio + "' has no audio stream";
            return false;
        }
    } else if (job.input.kind == render::InputKind::Video) {
        // The input was read a moment ago; a second look that fails just finds no sound,
        // unless a stream was asked for.
        std::string missing;
        if (!render::probeSoundtrack(job.input.path, true, job.sound, missing, o.audioStream) &&
            o.audioStreamGiven) {
            error = "--audio-stream: " + missing;
            return false;
        }
    }
    // Asking for a stream when there is no sound at all is an error, for still inputs too.
    if (o.audioStreamGiven && !job.sound.present()) {
        error = "--audio-stream: there is no sound to take a stream from";
        return false;
    }
    noteAudioStream(job.sound, o.audioStreamGiven);
    // --bpm auto fails here, before any planning, with a message that fits the case: a video
    // without sound, or an input of another kind.
    if (o.bpmAuto && !job.sound.present()) {
        error = std::string("--bpm auto needs sound to find the beat in, and ") +
                (job.input.kind == render::InputKind::Video ? "the input has none"
                                                            : "this input has no sound") +
                ": give --audio FILE";
        return false;
    }
    return true;
}

// --beats: the grid as the file gives it.
bool readBeats(Job& job, std::string& error) {
    // A beats file counts as steady. Its tempo is the median of its beats, and slowest and fastest
    // are both set to that tempo.
    if (!render::readBeatFile(job.options.beatsFile, job.options.meter, job.beats.track, error)) {
        error = "--beats: " + error;
        return false;
    }
    job.beats.steady = true;
    job.beats.tempo = render::medianTempo(job.beats.track.beats);
    job.beats.slowest = job.beats.fastest = job.beats.tempo;
    // A given bar offset moves the downbeat to near that time; otherwise the grid stays as the
    // file gives it.
    if (job.options.barOffsetGiven) render::putDownbeatNear(job.beats.track, job.options.barOffset);
    return true;
}

// --bpm auto: the beat of the soundtrack, or a refusal when it has none (unless allowed).
bool findBeat(Job& job, std::string& error) {
    if (!render::detectBeats(job.sound, job.beats, error, job.options.meter)) return false;
    // With --allow-no-beat the job continues with beats.steady false, so BeatTiming is given no
    // track later.
    if (!job.beats.steady) {
        const std::string what =
            "no steady beat in the sound of '" + job.sound.path + "': " + job.beats.problem;
        if (!job.options.allowNoBeat) {
            error = what + " (--bpm N with --bar-offset S, or --beats FILE, gives the beat; " +
                    "--allow-no-beat renders it on the plug-in's own clock)";
            return false;
        }
        std::fprintf(stderr, "blazonet-render: %s; rendering on the plug-in's own clock\n",
                     what.c_str());
        return true;
    }
    if (job.options.barOffsetGiven) render::putDownbeatNear(job.beats.track, job.options.barOffset);
    std::printf("%s\n", render::describeBeats(job.beats).c_str());
    std::fflush(stdout);
    return true;
}

// Either one lane with the user's settings, or, for a contact sheet, one lane per option value,
// each with that value appended last, in the order of optionValues.
bool addLanes(render::Renderer& renderer, const Job& job, std::string& error) {
    if (!job.sheet) return renderer.addLane(job.plan.width, job.plan.height, job.settings, error);
    for (float value : job.sheet->optionValues) {
        std::vector<render::ParameterAssignment> settings = job.settings;
        settings.push_back({job.sheet->index, false, value, {}});
        if (!renderer.addLane(job.plan.width, job.plan.height, settings, error)) return false;
    }
    return true;
}

// A video output gets its Y'CbCr from the GPU when asked and the size suits the pass.
bool outputInGl(const Job& job) {
    // PNG output, and any colour path not run on the GPU, reads the output back as RGBA.
    return job.colourInGl && job.options.outputKind == render::OutputKind::Video &&
           render::OutputPass::fits(job.plan.width, job.plan.height);
}

// Ends a GL phase: while measuring, GL finishes first, so the phase holds its GPU work.
void lapGl(render::Renderer& renderer, render::PhaseClock& clock, render::Phase phase,
           const render::PhaseTimes* times) {
    if (times) renderer.finishGl();
    clock.lap(phase);
}

// Uploads the frame when it is new, then processes it on every lane with the frame's beat.
bool renderFrame(render::Renderer& renderer, const render::Image& frame, bool changed,
                 int64_t index, const render::BeatTiming& timing, render::PhaseTimes* times,
                 std::string& error) {
    render::PhaseClock clock(times);
    // An unchanged frame keeps the last upload and its input pass; only the plug-ins run again.
    if (changed) {
        if (!renderer.uploadInput(frame, error)) return false;
        lapGl(renderer, clock, render::Phase::Upload, times);
        if (!renderer.convertInput(frame, error)) return false;
        lapGl(renderer, clock, render::Phase::InputPass, times);
    }
    const bool sends = timing.sends();
    // A beat position is computed only when the timing sends one; otherwise processLanes receives
    // null.
    const render::BeatPosition beat = sends ? timing.at(index) : render::BeatPosition{};
    if (!renderer.processLanes(index, sends ? &beat : nullptr, error)) return false;
    lapGl(renderer, clock, render::Phase::Plugin, times);
    return true;
}

// The frames the plug-in renders before the first written one, all of the first input frame,
// at the times before the render's start.
bool renderLeadIn(render::Renderer& renderer, const render::Image& first,
                  const render::BeatTiming& timing, render::PhaseTimes* times,
                  render::Progress& progress, const volatile std::sig_atomic_t& interrupted,
                  std::string& error) {
    // Indices run from -leadIn to -1, and only the first of them uploads the frame. Progress
    // starts at 1: index -leadIn reports 1 and index -1 reports leadIn, so frame 0 of the main
    // loop reports leadIn + 1.
    for (int64_t index = -timing.leadIn; index < 0; ++index) {
        if (interrupted) {
            error = "interrupted";
            return false;
        }
        if (!renderFrame(renderer, first, index == -timing.leadIn, index, timing, times, error))
            return false;
        if (times) ++times->frames;
        progress.frameDone(timing.leadIn + index + 1);
    }
    return true;
}

// Feeds every input frame through the lanes; a sink, when given, takes each output.
bool renderFrames(render::Renderer& renderer, const Job& job, render::WriteBehind* sink,
                  render::PhaseTimes* times, const volatile std::sig_atomic_t& interrupted,
                  int64_t& rendered, std::string& error) {
    render::DecodePlan decode{job.plan.width,
                              job.plan.height,
                              job.plan.fps,
                              job.plan.frames,
                              job.options.inputPremultiplied,
                              job.options.fit};
    // YUV decoding is allowed only when colour is converted on the GPU, and runRender decides that
    // before calling here.
    decode.allowYuv = job.colourInGl;
    std::unique_ptr<render::FrameSource> opened = render::openSource(job.input, decode, error);
    if (!opened) return false;
    // Decoding runs ahead on its own thread while the GPU renders.
    render::ReadAhead source(std::move(opened), kFramesInFlight);
    // A track is passed only for a steady beat, and the meter falls back to 4 when none was given.
    // The value after the meter is the first beat's time, and is 0 unless the music starts after
    // 0.
    const render::BeatTiming timing{
        job.plan.fps,
        job.options.bpm,
        job.options.barOffset,
        job.beats.steady ? &job.beats.track : nullptr,
        job.options.meter ? job.options.meter : 4,
        job.beats.steady && job.beats.musicStart > 0 ? job.beats.track.beats.front() : 0.0,
        render::leadInFrames(job.input.kind, job.plan.fps,
                             job.beats.steady || job.options.bpm > 0)};
    // The expected length is the plan's frame count, or else the input's duration times fps,
    // rounded: 12.5 s at 24 fps gives 300. It sizes the progress display and tells reportLyrics
    // where the render ends.
    const int64_t expected = job.plan.frames > 0
                                 ? job.plan.frames
                                 : std::llround(job.input.duration * job.plan.fps.value());
    std::unique_ptr<render::WordFeed> words = makeWordFeed(job, timing, expected);
    reportLyrics(job, *words, expected);
    // The lead-in is added to the total only when the length is known.
    render::Progress progress(expected > 0 ? expected + timing.leadIn : expected,
                              isatty(STDERR_FILENO) != 0);
    render::Image frame, output;
    render::WordCue cue;
    // A negative plan.frames renders until the source runs out.
    for (rendered = 0; job.plan.frames < 0 || rendered < job.plan.frames; ++rendered) {
        if (interrupted) {
            error = "interrupted";
            return false;
        }
        render::PhaseClock clock(times);
        const render::FrameStatus status = source.next(frame, error);
        // The Input phase includes the time spent waiting for the decoding thread.
        clock.lap(render::Phase::Input);
        if (status == render::FrameStatus::Failed) return false;
        if (status == render::FrameStatus::End) break;
        // The lead-in runs once, after the first frame has arrived, so that frame is its picture.
        if (rendered == 0 &&
            !renderLeadIn(renderer, frame, timing, times, progress, interrupted, error))
            return false;
        // A cue for this frame sets the word parameters on every lane before the frame is
        // rendered.
        if (words->cueAt(rendered, cue) &&
            !renderer.setOnAllLanes(render::cueValues(job.words, cue), error))
            return false;
        // Only a frame marked New is uploaded and passed through the input pass again.
        if (!renderFrame(renderer, frame, status == render::FrameStatus::New, rendered, timing,
                         times, error))
            return false;
        if (sink) {
            render::PhaseClock outputClock(times);
            if (outputInGl(job)) {
                if (!renderer.convertOutputNv12(0, error)) return false;
                lapGl(renderer, outputClock, render::Phase::OutputPass, times);
                if (!renderer.readOutputNv12(output, error)) return false;
            } else {
                // Only lane 0 goes to the sink; the other lanes of a contact sheet are read once
                // the loop ends.
                renderer.readOutput(0, output);
            }
            outputClock.lap(render::Phase::ReadBack);
            if (!sink->take(output, error)) return false;
            outputClock.lap(render::Phase::Output);
        }
        if (times) ++times->frames;
        progress.frameDone(timing.leadIn + rendered + 1);
    }
    progress.finish();
    // A render that took no frame at all fails with this message.
    if (rendered == 0) error = "the input gave no frames";
    return rendered > 0;
}

// Each cell is a lane's last output, labelled with the option name at the same index.
bool writeContactSheet(render::Renderer& renderer, const Job& job, std::string& error) {
    std::vector<render::SheetCell> cells;
    for (size_t i = 0; i < renderer.laneCount(); ++i)
        cells.push_back({renderer.laneOutput(i), job.sheet->optionNames[i]});
    return render::writePngFile(job.options.output,
                                render::composeContactSheet(job.sheet->name, cells), error);
}

int runRender(render::Renderer& renderer, Job& job, const volatile std::sig_atomic_t& interrupted) {
    std::string error;
    // The plug-in reads its fixed frame step once, on its first frame: set it before any.
    setenv("DUVOD_FIXED_DT", render::fixedDeltaText(job.plan.fps).c_str(), 1);
    if (!renderer.startGl(error) || !addLanes(renderer, job, error))
        return fail(kExitFailed, error);
    // This is decided after GL has started and before the sink opens, because the sink's pixel
    // layout depends on it.
    job.colourInGl = render::colourOnGpu(job.options.colourPath, renderer.glRenderer());
    std::unique_ptr<render::WriteBehind> sink;
    const render::OutputKind kind = job.options.outputKind;
    if (kind != render::OutputKind::Png) {
        // --no-audio opens the sink with an empty soundtrack.
        const render::Soundtrack sound = job.options.noAudio ? render::Soundtrack{} : job.sound;
        const render::PixelLayout layout =
            outputInGl(job) ? render::PixelLayout::Nv12 : render::PixelLayout::Rgba;
        std::unique_ptr<render::FrameSink> opened =
            render::openSink(job.options.output, kind, job.plan.width, job.plan.height,
                             job.plan.fps, sound, error, layout);
        if (!opened) return fail(kExitFailed, error);
        // Encoding runs behind on its own thread while the GPU renders the next frames.
        sink = std::make_unique<render::WriteBehind>(std::move(opened), kFramesInFlight);
    }
    int64_t rendered = 0;
    render::PhaseTimes times;
    render::PhaseTimes* measured = job.options.phaseTimes ? &times : nullptr;
    if (measured) times.cpu.attach();
    // The loop's CPU time is taken whether or not phases are measured; only the report depends on
    // it.
    const double loopStart = render::processCpuSeconds();
    bool ok = renderFrames(renderer, job, sink.get(), measured, interrupted, rendered, error);
    times.loopCpuSeconds = render::processCpuSeconds() - loopStart;
    if (measured) std::fprintf(stderr, "%s\n", times.report().c_str());
    // A contact sheet writes one PNG of all lanes; without a sink, lane 0's last frame is written
    // as a PNG; otherwise the sink finishes encoding. On any failure, a sink's partial output is
    // discarded.
    if (ok && job.sheet)
        ok = writeContactSheet(renderer, job, error);
    else if (ok && !sink)
        ok = render::writePngFile(job.options.output, renderer.laneOutput(0), error);
    else if (ok)
        ok = sink->finish(error);
    if (!ok) {
        if (sink) sink->discard();
        return fail(kExitFailed, error);
    }
    // The summary is printed only when stderr is a terminal.
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "wrote %s (%lld frames, %dx%d, %s fps)\n", job.options.output.c_str(),
                     static_cast<long long>(rendered), job.plan.width, job.plan.height,
                     render::formatRational(job.plan.fps).c_str());
    return 0;
}

} // namespace

int failWith(int code, const std::string& message) {
    std::fprintf(stderr, "blazonet-render: %s\n", message.c_str());
    return code;
}

RenderJob::RenderJob(const RenderOptions& options) : state_(std::make_unique<State>()) {
    state_->options = options;
}

RenderJob::~RenderJob() = default;

// status starts as a usage error. It is 0 after --list, which returns false with nothing to run,
// and on success, which returns true.
bool RenderJob::prepare(const std::string& plugin, int& status) {
    Job& job = *state_;
    render::Renderer& renderer = job.renderer;
    std::string error;
    status = kExitUsage;
    if (!renderer.openPlugin(plugin, error)) {
        fail(kExitUsage, "cannot load plug-in: " + error);
        return false;
    }
    if (job.options.list) {
        std::fputs(render::formatParameterTable(renderer.parameters()).c_str(), stdout);
        status = 0;
        return false;
    }
    // Everything the user gave is checked before the plug-in gets any of it.
    if (!resolveSettings(job.options, renderer.parameters(), job.settings, error) ||
        (job.options.contactSheet &&
         !(job.sheet = sheetParameter(job.options, renderer.parameters(), error))) ||
        !setUpWords(job, renderer.parameters(), error) ||
        !render::probeInput(job.options.input, job.input, error) || !findSoundtrack(job, error) ||
        !render::planRender(job.options, job.input,
                            job.options.audio.empty() ? 0.0 : job.sound.duration, job.plan,
                            error) ||
        !render::checkWritable(job.options.output, job.options.outputKind, error)) {
        // The checks stop at the first failure and run in order. The input is probed only after
        // the settings, sheet and words pass, and the plan takes the sound's duration only when
        // --audio was given.
        fail(kExitUsage, error);
        return false;
    }
    if (render::overwritesInput(job.options.input, job.input.kind == render::InputKind::Sequence,
                                job.options.output, job.options.outputKind)) {
        fail(kExitUsage, "output '" + job.options.output + "' would overwrite the input");
        return false;
    }
    // The beat is looked for only after the output has been checked, so a bad output fails before
    // the audio is analysed.
    if ((job.options.bpmAuto && !findBeat(job, error)) ||
        (!job.options.beatsFile.empty() && !readBeats(job, error))) {
        fail(kExitUsage, error);
        return false;
    }
    // The still defaults come last, after the beat, and are placed in front of the user's
    // settings.
    applyStillDefaults(job, renderer.parameters());
    status = 0;
    return true;
}

int RenderJob::run(const volatile std::sig_atomic_t& interrupted) {
    return runRender(state_->renderer, *state_, interrupted);
}

} // namespace render
