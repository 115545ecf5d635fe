/*
 * Turns the render tool's command line into RenderOptions. Switches without a value are matched in
 * parseOptions itself; options that take one are looked up in kValueOptions, whose entry parses
 * and stores the value and gives the wording of the error when it is refused. Once all arguments
 * are read, the rules between options are checked, unless help or the parameter list was asked
 * for. Small parsers for numbers, whole counts and WxH sizes back the table's entries.
 */
#include "host/render/cli/Options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace render {
namespace {

// Only the string's characters are lowered, so the suffix must be given in lower case: "CLIP.MP4"
// matches ".mp4". A string shorter than the suffix never matches.
bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// strtod must consume the whole text: "30fps" fails, and isfinite refuses inf and nan.
bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// Accepts only whole numbers above 0 that fill the text: "0", "-3" and "12a" fail. out is written
// even when the text is refused.
bool parseCount(const std::string& text, int64_t& out) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    out = v;
    return end && *end == '\0' && v > 0;
}

// Splits at the first 'x': "1280x720" gives 1280 and 720, "1280x" fails on its empty side. w and h
// are written only when both sides are valid.
bool parseSize(const std::string& text, int32_t& w, int32_t& h) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int64_t a = 0, b = 0;
    if (!parseCount(text.substr(0, x), a) || !parseCount(text.substr(x + 1), b)) return false;
    if (a > 8192 || b > 8192) return false;
    w = int32_t(a);
    h = int32_t(b);
    return true;
}

using Take = bool (*)(const std::string& value, RenderOptions& out);

// An option that takes a value, what a good value looks like, and how it is stored.
struct ValueOption {
    const char* name;
    const char* want;
    // take may store into the options before it refuses a value; parseOptions stops at the first
    // refusal, so the partial value is not used.
    Take take;
};

// The name is stored before its kind is checked; the kind comes from its ending.
bool takeOutput(const std::string& v, RenderOptions& o) {
    o.output = v;
    return outputKindOf(v, o.outputKind);
}

// valueOption returns the first entry whose name matches, so names must stay unique; -o and
// --output share one taker.
const ValueOption kValueOptions[] = {
    {"-o", "a name ending in .mp4, .png or / (a folder of PNG frames)", takeOutput},
    {"--output", "a name ending in .mp4, .png or / (a folder of PNG frames)", takeOutput},
    {"--frames", "a whole number above 0",
     [](const std::string& v, RenderOptions& o) { return parseCount(v, o.frames); }},
    {"--seconds", "a number above 0",
     [](const std::string& v, RenderOptions& o) {
         return parseNumber(v, o.seconds) && o.seconds > 0;
     }},
    {"--size", "WxH, each 1 to 8192, e.g. 1280x720",
     [](const std::string& v, RenderOptions& o) { return parseSize(v, o.width, o.height); }},
    {"--fps", "a positive rate, e.g. 30 or 30000/1001",
     [](const std::string& v, RenderOptions& o) { return parseRational(v, o.fps); }},
    {"--bpm", "a tempo above 1 and below 1000, or auto",
     [](const std::string& v, RenderOptions& o) {
         // The assignment's value, true, is the return. A later number sets bpmAuto back to false,
         // so the last --bpm given decides between auto and a fixed tempo.
         if (v == "auto") return o.bpmAuto = true;
         o.bpmAuto = false;
         return parseNumber(v, o.bpm) && o.bpm > 1 && o.bpm < 1000;
     }},
    {"--bar-offset", "a number of seconds",
     [](const std::string& v, RenderOptions& o) {
         // barOffsetGiven holds whether the value parsed, and that is also the result.
         return o.barOffsetGiven = parseNumber(v, o.barOffset);
     }},
    {"--meter", "3 or 4 (beats a bar)",
     [](const std::string& v, RenderOptions& o) {
         // Only the exact texts "3" and "4" are accepted; "03" or "3.0" store 0 and fail.
         o.meter = v == "3" ? 3 : v == "4" ? 4 : 0;
         return o.meter != 0;
     }},
    {"--beats", "a text file of beat times",
     [](const std::string& v, RenderOptions& o) { return !(o.beatsFile = v).empty(); }},
    {"--audio-stream", "a whole number from 0 (the first audio stream) to 99",
     [](const std::string& v, RenderOptions& o) {
         int64_t n = 0;
         // parseCount refuses 0, so "0" is accepted on its own and leaves n at 0; any other value
         // must be 1 to 99.
         if (v != "0" && !(parseCount(v, n) && n < 100)) return false;
         o.audioStream = int(n);
         // Records that the option was given, apart from its value, which may be 0.
         return o.audioStreamGiven = true;
     }},
    {"--audio", "a file with sound (audio or video)",
     [](const std::string& v, RenderOptions& o) { return !(o.audio = v).empty(); }},
    {"--plugin", "a path",
     [](const std::string& v, RenderOptions& o) { return !(o.plugin = v).empty(); }},
    {"--set", "NAME=VALUE",
     [](const std::string& v, RenderOptions& o) {
         // Settings and presets share one list in command-line order; the flag marks a preset
         // file.
         o.settings.push_back({false, v});
         return true;
     }},
    {"--preset", "a file",
     [](const std::string& v, RenderOptions& o) {
         o.settings.push_back({true, v});
         return true;
     }},
    {"--lyrics", "a lyric file: LRC with [mm:ss.xx] line or <mm:ss.xx> word times, or plain words",
     [](const std::string& v, RenderOptions& o) { return !(o.lyrics = v).empty(); }},
    {"--fit", "cover or contain",
     [](const std::string& v, RenderOptions& o) {
         // Any value other than contain stores Cover, but only "cover" and "contain" return true,
         // so an unknown word stops the parse.
         o.fitGiven = true;
         o.fit = v == "contain" ? Fit::Contain : Fit::Cover;
         return v == "cover" || v == "contain";
     }},
};

// A name not in the table gives nullptr, so parseOptions goes on to its unknown-option and input
// branches.
const ValueOption* valueOption(const std::string& name) {
    for (const ValueOption& v : kValueOptions)
        if (name == v.name) return &v;
    return nullptr;
}

} // namespace

// The trailing slash is tested first, so "out.png/" is a folder. On false, kind is left as it was.
bool outputKindOf(const std::string& path, OutputKind& kind) {
    if (!path.empty() && path.back() == '/')
        kind = OutputKind::PngFolder;
    else if (endsWith(path, ".mp4"))
        kind = OutputKind::Video;
    else if (endsWith(path, ".png"))
        kind = OutputKind::Png;
    else
        return false;
    return true;
}

// Each argument is a switch, --contact-sheet=P, a value option that takes the next argument, an
// unknown option or the input. A lone "-" is not an option, as the size check below requires a
// second character, so it becomes the input.
bool parseOptions(int argc, const char* const* argv, RenderOptions& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help")
            out.help = true;
        else if (a == "--list")
            out.list = true;
        else if (a == "--premultiplied")
            out.inputPremultiplied = true;
        else if (a == "--no-audio")
            out.noAudio = true;
        else if (a == "--phase-times" || a == "--stage-times") // the older name still works
            out.phaseTimes = true;
        else if (a == "--colour-in-gl")
            out.colourPath = ColourPath::Gpu;
        else if (a == "--colour-in-ffmpeg")
            out.colourPath = ColourPath::Ffmpeg;
        else if (a == "--allow-no-beat")
            out.allowNoBeat = true;
        else if (a == "--contact-sheet")
            out.contactSheet = true;
        else if (a.rfind("--contact-sheet=", 0) == 0) {
            // "--contact-sheet=Look" stores "Look"; "--contact-sheet=" stores an empty parameter.
            out.contactSheet = true;
            out.sheetParameter = a.substr(std::strlen("--contact-sheet="));
        } else if (const ValueOption* option = valueOption(a)) {
            // A value option as the last argument fails, naming the form it wants.
            if (i + 1 >= argc) {
                error = a + " needs a value: " + option->want;
                return false;
            }
            // The next argument is taken as the value even when it starts with '-', so
            // "--bar-offset -2" gives -2 seconds.
            const std::string value = argv[++i];
            if (!option->take(value, out)) {
                error = a + " '" + value + "': want " + option->want;
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option '" + a + "'";
            return false;
        } else if (out.input.empty())
            out.input = a;
        else {
            error = "more than one input: '" + out.input + "' and '" + a + "'";
            return false;
        }
    }
    // Help and --list skip every check below, including the need for an output.
    if (out.help || out.list) return true;
    if (out.output.empty()) {
        error = "no output: give -o OUTPUT (.mp4, .png or a folder ending in /)";
        return false;
    }
    // Both are counted as given when above 0.
    if (out.frames > 0 && out.seconds > 0) {
        error = "give --frames or --seconds, not both";
        return false;
    }
    if (out.allowNoBeat && !out.bpmAuto) {
        error = "--allow-no-beat goes with --bpm auto";
        return false;
    }
    // A beat file excludes a tempo of either kind, fixed or found.
    if (!out.beatsFile.empty() && (out.bpmAuto || out.bpm > 0)) {
        error = "give --beats or --bpm, not both";
        return false;
    }
    // A metre needs a beat source: a fixed tempo, auto or a beat file.
    if (out.meter && out.beatsFile.empty() && !out.bpmAuto && out.bpm <= 0) {
        error = "--meter goes with --bpm B, --bpm auto or --beats FILE";
        return false;
    }
    // outputKind was set by takeOutput when -o or --output parsed.
    if (out.contactSheet && out.outputKind != OutputKind::Png) {
        error = "a contact sheet is one image: the output must end in .png";
        return false;
    }
    return true;
}

// This text is kept apart from kValueOptions, so an option added to the table also needs its line
// here.
const char* usageText() {
    return "usage: blazonet-render [INPUT] -o OUTPUT [options]\n"
           "\n"
           "Puts a clip through the Blazonet plug-in, loaded the way a VJ host loads it.\n"
           "INPUT: a video ffmpeg reads, a PNG or JPEG still, a PNG sequence (a folder, or a\n"
           "pattern such as shots/%04d.png); none: the built-in demo performer.\n"
           "OUTPUT: name.mp4 (H.264, with the input's first audio stream cut to the render, as\n"
           "AAC), name.png (one frame: the last one rendered), or dir/\n"
           "(numbered PNG frames 000000.png, 000001.png, ...).\n"
           "\n"
           "  --frames N           render N frames (a still or the demo: default 5 seconds;\n"
           "  --seconds S          a .png output: default 1 frame; a video: all of it)\n"
           "  --size WxH           output size (default: the input's; the demo 1280x720);\n"
           "                       the input is scaled to cover it and centred\n"
           "  --fps R              output frame rate, 10 or more (default: the input's, else 30)\n"
           "  --bpm B              send tempo B and a bar phase that moves with the frames\n"
           "  --bpm auto           find the tempo, beats and downbeats in the soundtrack and\n"
           "                       follow them frame by frame (prints what it found)\n"
           "  --bar-offset S       seconds from the start to the first downbeat (with --bpm\n"
           "                       auto: the found beat nearest to S starts the bars)\n"
           "  --allow-no-beat      with --bpm auto: music without a steady beat renders on\n"
           "                       the plug-in's own 120 bpm clock instead of being refused\n"
           "  --meter 3|4          beats a bar (with --bpm B or --bpm auto; default: found, or 4)\n"
           "  --beats FILE         the beat grid as given: a beat time in seconds a line, a\n"
           "                       bar start marked '1' (or '*') after the time; other beats\n"
           "                       unmarked or numbered 2, 3, 4 (blazonet-beats writes one)\n"
           "  --audio-stream N     the soundtrack is audio stream N (0 = the first) of the\n"
           "                       input or of --audio's file\n"
           "  --audio FILE         the soundtrack: the first audio stream of FILE (audio or\n"
           "                       video) instead of the input's; a still or the demo then\n"
           "                       renders for its length\n"
           "  --no-audio           an MP4 without sound (the input's or --audio's)\n"
           "  --set NAME=VALUE     set a parameter by its name; options by option name,\n"
           "                       colours as #rrggbb, switches as on/off\n"
           "  --preset FILE        NAME=VALUE lines (# starts a comment line)\n"
           "  --lyrics FILE        the words and when they are sung: LRC with line times\n"
           "                       [mm:ss.xx] (a line's words spread over its beats) or word\n"
           "                       times <mm:ss.xx>; plain words step on the beat\n"
           "  --fit cover|contain  an input of another shape than the output: fill it and\n"
           "                       crop (cover), or show all of it on transparency (contain,\n"
           "                       the default for a photo: a still without alpha)\n"
           "  --list               print the plug-in's parameter table and exit\n"
           "  --contact-sheet[=P]  one labelled cell per option of option parameter P\n"
           "                       (default: the first, Look) into the .png output\n"
           "  --premultiplied      the input's colour is already multiplied by its alpha\n"
           "  --plugin PATH        the plug-in to load (default: Blazonet.so beside this tool,\n"
           "                       else the one built with it)\n"
           "  --phase-times        print the milliseconds per frame of each phase at the end\n"
           "  --colour-in-gl       convert video's Y'CbCr on the GPU (the default on a GPU)\n"
           "  --colour-in-ffmpeg   convert it in ffmpeg (the default when GL runs in software)\n"
           "\n"
           "Exit codes: 0 done, 1 failed while rendering, 2 bad arguments, input or output.\n";
}

} // namespace render
