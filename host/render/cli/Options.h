#pragma once
// The command line of blazonet-render, parsed without touching GL or files.
#include "host/render/media/ColourPath.h"
#include "host/render/media/Fit.h"
#include "host/render/media/OutputKind.h"
#include "host/render/media/Rational.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

/// One `--set` text or one `--preset` file, kept in command-line order.
struct SettingArgument {
    bool isPreset = false;
    std::string text; // "name=value" or the preset's path
};

struct RenderOptions {
    std::string input; // empty: the built-in demo performer
    std::string output;
    OutputKind outputKind = OutputKind::Video;
    std::string plugin;
    int64_t frames = -1;           // --frames
    double seconds = -1;           // --seconds
    int32_t width = 0, height = 0; // --size; 0 = the input's own
    Rational fps;                  // --fps; invalid = the input's own
    double bpm = 0;                // 0: no tempo sent
    bool bpmAuto = false;          // --bpm auto: tempo and bars found in the soundtrack
    bool allowNoBeat = false;      // with --bpm auto: no steady beat renders on the free clock
    double barOffset = 0;          // seconds from the start to the first downbeat
    bool barOffsetGiven = false;
    int meter = 0;         // --meter 3|4: beats per bar; 0 = found (--bpm auto) or 4
    std::string beatsFile; // --beats FILE: a beat grid taken as given
    int audioStream = 0;   // --audio-stream N: which audio stream (0 = the first)
    bool audioStreamGiven = false;
    std::string audio;       // --audio: the soundtrack's file instead of the input's sound
    bool noAudio = false;    // --no-audio: an MP4 without sound
    bool phaseTimes = false; // --phase-times: print where the time went
    ColourPath colourPath = ColourPath::Auto; // --colour-in-gl / --colour-in-ffmpeg
    bool inputPremultiplied = false;
    std::vector<SettingArgument> settings;
    bool list = false;
    bool help = false;
    bool contactSheet = false;
    std::string sheetParameter; // empty: the first option parameter
    // Lyrics and fitting
    std::string lyrics; // --lyrics: LRC (line or word times) or plain words
    Fit fit = Fit::Cover;
    bool fitGiven = false;
};

/// Fills `out` from argv; false with a message naming the bad argument.
bool parseOptions(int argc, const char* const* argv, RenderOptions& out, std::string& error);

/// What an output path names: ".mp4" a video, ".png" one image, "/" a folder of PNG frames.
bool outputKindOf(const std::string& path, OutputKind& kind);

const char* usageText();

} // namespace render
