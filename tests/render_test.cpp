// blazonet-render end to end: the built tool run as a user runs it, its
// output compared with the plug-in driven directly through the host harness.
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"
#include "host/Png.h"
#include "host/render/beat/BeatSchedule.h"
#include "host/render/cli/RenderPlan.h"
#include "host/render/sink/ContactSheet.h"
#include "host/render/source/DemoPerformer.h"
#include "host/render/words/WordFeed.h"
#include "support/GlTest.h"
#include "support/Paths.h"
#include "render_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace rendertest;

namespace {

// Every render here runs at 25 frames per second: the plug-in in this process reads its
// fixed step once, so the direct renders share the tool's step.
constexpr int kFps = 25;
// Initialised at namespace scope, so the variable is set during static initialisation, before any
// fixture opens the plug-in library; the overwrite flag replaces any value already in the
// environment, and 0.04 s is exactly 1/kFps. SetUp asserts the result, so a failed setenv stops
// every RenderTool test instead of letting the steps differ.
const bool kFixedStep = setenv("DUVOD_FIXED_DT", "0.04", 1) == 0;

// A run that should succeed; on failure the tool's own message is shown.
::testing::AssertionResult ranOk(const RunResult& r) {
    // Returning an AssertionResult lets ASSERT_TRUE(ranOk(...)) print the exit code and the tool's
    // stderr in one message when a run fails.
    if (r.code == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit code " << r.code << ": " << r.err;
}

// RGBA8, top row first, straight alpha: what a PNG holds.
struct Picture {
    // Both sizes stay 0 when nothing was decoded; rgba then holds w*h*4 bytes, four per pixel.
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // No bounds check: for w = 80, the pixel (2, 1) starts at byte (1*80 + 2)*4 = 328.
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

// Decoded by ffmpeg, independently of the tool's own reading.
Picture readPicture(const std::string& path) {
    Picture p;
    // ffprobe prints the size as "WIDTHxHEIGHT" (csv with s=x), which the stream below splits into
    // two numbers.
    std::istringstream size(runShell("ffprobe -v error -select_streams v:0 -show_entries "
                                     "stream=width,height -of csv=p=0:s=x " +
                                     shellQuote(path)));
    // The char swallows the 'x' between width and height; if ffprobe printed nothing, w and h stay
    // 0.
    char x = 0;
    size >> p.w >> x >> p.h;
    // Only the first video frame is decoded, so a clip is judged by its opening picture.
    const std::string raw = runShell("ffmpeg -v error -i " + shellQuote(path) +
                                     " -frames:v 1 -f rawvideo -pix_fmt rgba -");
    p.rgba.assign(raw.begin(), raw.end());
    return p;
}

// -count_frames makes ffprobe decode the stream so nb_read_frames is filled; default=nw=1 prints
// bare key=value lines, which the tests search for.
std::string probe(const std::string& path, const std::string& entries) {
    return runShell("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries +
                    " -of default=nw=1 " + shellQuote(path));
}

// Reverses the row order: for h = 24, row 0 becomes row 23. Both host::writePng and the texture
// upload are fed rows bottom first, so every Picture passes through here before either.
std::vector<uint8_t> flipped(const Picture& p) {
    std::vector<uint8_t> out(p.rgba.size());
    const size_t row = size_t(p.w) * 4;
    for (int y = 0; y < p.h; ++y)
        std::copy_n(&p.rgba[row * size_t(y)], row, &out[row * size_t(p.h - 1 - y)]);
    return out;
}

void savePicture(const std::string& path, const Picture& p) {
    // An ASSERT inside a void helper ends only this function on failure; the calling test goes on,
    // and its later checks then fail on the missing file.
    ASSERT_TRUE(host::writePng(path, p.w, p.h, flipped(p)));
}

// A keyed subject: a soft-edged disc at (cx, cy) on transparency, over a faint floor band.
Picture subjectPicture(int w, int h, float cx, float cy) {
    // The straight colour is written everywhere, even where alpha is 0, so premultiplying is what
    // removes it outside the disc.
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance from the centre in units of 0.3*h: for h = 24 the disc's edge (d = 1) lies
            // 7.2 px from the centre.
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / (h * 0.3f);
            // Alpha is 1 for d up to 0.75 and falls linearly to 0 at d = 1; at h = 24 that gives
            // an opaque core of 5.4 px radius and a soft rim under 2 px wide.
            const float a = std::min(1.0f, std::max(0.0f, (1.0f - d) * 4.0f));
            uint8_t* px = &p.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Red grows across x (200 to 249) and green down y (60 to 209), so a picture shifted
            // or flipped by a pixel gives colours that differ from the expected ones.
            px[0] = uint8_t(200 + 50 * x / w);
            px[1] = uint8_t(60 + 150 * y / h);
            px[2] = 90;
            px[3] = uint8_t(std::lround(a * 255));
        }
    return p;
}

uint8_t premultiplied(uint8_t c, uint8_t a) {
    // Rounds to nearest: c = 100 at a = 128 gives (12800 + 127)/255 = 50.
    return uint8_t((c * a + 127) / 255);
}

// Largest channel difference, comparing the straight PNG `tool` with a premultiplied
// bottom-first render by re-multiplying the PNG's colour by its alpha.
int maxDifference(const Picture& tool, const std::vector<uint8_t>& direct) {
    // Both pictures must have tool.w*tool.h pixels; the callers pass frames of the same size.
    int worst = 0;
    for (int y = 0; y < tool.h; ++y)
        for (int x = 0; x < tool.w; ++x) {
            const uint8_t* t = tool.at(x, y);
            // The direct render is bottom row first, so output row y is read from row h-1-y.
            const uint8_t* d = &direct[(size_t(tool.h - 1 - y) * size_t(tool.w) + size_t(x)) * 4];
            for (int c = 0; c < 4; ++c) {
                // Alpha is compared as it is, colour only after premultiplying the PNG, which the
                // tests then hold to a difference of at most 1.
                const int tv = c == 3 ? t[3] : premultiplied(t[c], t[3]);
                worst = std::max(worst, std::abs(tv - int(d[c])));
            }
        }
    return worst;
}

// The plug-in driven frame by frame as a host drives it, without the tool.
class DirectHost {
  public:
    using Settings = std::vector<std::pair<std::string, std::string>>;

    bool open() {
        // A GL context is made sure of before the plug-in library is opened; if either step fails,
        // open() returns false and table_ stays empty.
        std::string error;
        if (!testsupport::ensureGlContext() || !library_.open(testsupport::pluginPath(), error))
            return false;
        // The parameter table is kept so that find, apply and the tests can look parameters up by
        // name.
        table_ = library_.parameters();
        return true;
    }
    const std::vector<host::ParameterInfo>& table() const { return table_; }

    // Renders one output per input picture (the last picture repeats past the end), after
    // `leadIn` unkept frames of the first. The words reach the plug-in as the tool feeds them:
    // one at a time, by the tool's word feed.
    std::vector<std::vector<uint8_t>> render(const std::vector<Picture>& inputs, int frames,
                                             const Settings& settings, double bpm = 0,
                                             double barOffset = 0, int leadIn = 0) {
        // Every input is taken to have the first input's size; the framebuffer and instance are
        // sized from it.
        const int w = inputs[0].w, h = inputs[0].h;
        host::HostFramebuffer output;
        host::HostTexture texture;
        std::vector<std::vector<uint8_t>> outputs;
        EXPECT_TRUE(output.create(w, h));
        {
            // The instance lives in this block, so it is destroyed before the texture and
            // framebuffer are released below.
            host::PluginInstance instance(library_, output);
            EXPECT_TRUE(instance.instantiate(w, h));
            for (const auto& s : settings)
                apply(instance, s.first, s.second);
            // Set after the user's settings, so the plug-in always gets zero gaps, while the feed
            // is built from the settings' own Word Gaps value; any gap timing therefore comes from
            // the feed alone.
            apply(instance, "Word Gaps", "0");
            render::WordFeed feed = wordFeed(settings, bpm, barOffset, leadIn);
            // Frames from -leadIn to -1 are rendered but neither kept nor given word cues; they
            // let the plug-in settle on the first picture as the tool does.
            for (int f = -leadIn; f < frames; ++f) {
                render::WordCue cue;
                if (f >= 0 && feed.cueAt(f, cue)) {
                    // Only the single current word reaches the plug-in, replacing its Words text.
                    apply(instance, "Words", render::singleWordText(cue.text));
                    if (cue.next) {
                        // Next goes to 1 and back to 0 within one frame, so each cue gives exactly
                        // one rising edge and the switch is left at 0.
                        apply(instance, "Next", "1");
                        apply(instance, "Next", "0");
                    }
                }
                // A copy rather than a reference, because it is premultiplied in place below;
                // negative frames use picture 0, frames past the end the last picture.
                Picture in = inputs[std::min<size_t>(size_t(std::max(f, 0)), inputs.size() - 1)];
                // The plug-in takes premultiplied colour, so the straight PNG colour is multiplied
                // by its alpha before upload.
                for (size_t i = 0; i < in.rgba.size(); i += 4)
                    for (int c = 0; c < 3; ++c)
                        in.rgba[i + c] = premultiplied(in.rgba[i + c], in.rgba[i + 3]);
                texture.create(w, h, flipped(in).data());
                // Cleared to transparent each frame, so nothing the plug-in left on the previous
                // frame shows through.
                output.clear(0, 0, 0, 0);
                if (bpm > 0) {
                    // 240 is 60 s times four beats per bar. At f = 15, 150 bpm, offset 0.1: (0.6 -
                    // 0.1)*150/240 = 0.3125 bars. A lead-in frame f = -1 gives -0.0875, and the
                    // floor below turns it into the phase 0.9125, always in [0, 1).
                    const double bars = (double(f) / kFps - barOffset) * bpm / 240.0;
                    instance.setBeatInfo(float(bpm), float(bars - std::floor(bars)));
                }
                EXPECT_EQ(instance.processFrame(&texture), FF_SUCCESS);
                // readRgba8 gives the frame bottom row first and premultiplied, which
                // maxDifference expects.
                if (f >= 0) outputs.push_back(output.readRgba8());
            }
        }
        texture.release();
        output.release();
        return outputs;
    }

  private:
    // The value a render has for a parameter: the one in the settings, else the default.
    std::string valueOf(const Settings& settings, const std::string& name) {
        // The first setting with this name wins; only when none names it is the plug-in's default
        // used.
        for (const auto& s : settings)
            if (s.first == name) return s.second;
        const host::ParameterInfo& p = find(name);
        if (p.isText()) return p.defaultText;
        // An option's default is the option whose index is the rounded default value.
        if (p.type == FF_TYPE_OPTION) return p.optionNames[size_t(std::lround(p.defaultValue))];
        // std::to_string prints six decimals, which strtof later reads back unchanged in value.
        return std::to_string(p.defaultValue);
    }

    render::WordFeed wordFeed(const Settings& settings, double bpm, double barOffset, int leadIn) {
        const host::ParameterInfo& every = find("Change Every");
        const std::string option = valueOf(settings, "Change Every");
        // The option's position in the list is the number the feed takes; a name not in the list
        // gives the list's size.
        const int changeEvery =
            int(std::find(every.optionNames.begin(), every.optionNames.end(), option) -
                every.optionNames.begin());
        // The timing carries the same frame rate, bpm, bar offset and lead-in as the frame loop in
        // render, so cues and bar phase follow one clock.
        const render::BeatTiming timing{{kFps, 1}, bpm, barOffset, nullptr, 4, 0, leadIn};
        return render::WordFeed(render::splitWordsText(valueOf(settings, "Words")),
                                std::strtof(valueOf(settings, "Word Gaps").c_str(), nullptr),
                                timing, changeEvery);
    }

    const host::ParameterInfo& find(const std::string& name) {
        // Exact, case-sensitive match on the name.
        for (const host::ParameterInfo& p : table_)
            if (p.name == name) return p;
        // A miss records a non-fatal failure and returns the first parameter, so the test
        // continues and the failure is reported.
        ADD_FAILURE() << "no parameter " << name;
        return table_.front();
    }

    void apply(host::PluginInstance& instance, const std::string& name, const std::string& value) {
        const host::ParameterInfo& p = find(name);
        // Text parameters take the value as a string, unparsed.
        if (p.isText()) {
            EXPECT_EQ(instance.setText(p.index, value.c_str()), FF_SUCCESS);
            return;
        }
        // Other values are read as a number first; strtof gives 0 for text such as "Black".
        float v = std::strtof(value.c_str(), nullptr);
        for (size_t i = 0; i < p.optionNames.size(); ++i)
            if (p.optionNames[i] == value) v = p.optionValues[i];
        EXPECT_EQ(instance.setFloat(p.index, v), FF_SUCCESS);
    }

    // The library must outlive every PluginInstance made from it in render.
    host::PluginLibrary library_;
    std::vector<host::ParameterInfo> table_;
};

class RenderTool : public testsupport::GlTest {
  protected:
    // The GL fixture is set up first, then the fixed step is checked, then the plug-in opened; an
    // ASSERT failing here skips the test body.
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(kFixedStep);
        ASSERT_TRUE(direct.open());
    }
    DirectHost direct;
    // Each test gets its own temporary folder, so output files from one test never meet another's.
    TempDir dir;
};

// Turns the direct host's settings into the same NAME=VALUE pairs on the command line, so the tool
// and DirectHost get identical values.
std::vector<std::string> setArgs(const DirectHost::Settings& settings) {
    std::vector<std::string> args;
    for (const auto& s : settings)
        args.insert(args.end(), {"--set", s.first + "=" + s.second});
    return args;
}

} // namespace

TEST_F(RenderTool, ListsEveryParameterAndOptionThePluginReports) {
    const RunResult r = runTool({"--list"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_FALSE(direct.table().empty());
    for (const host::ParameterInfo& p : direct.table()) {
        // Each name must start a line and be followed by a space, so a name that is only part of
        // another name does not match.
        EXPECT_NE(r.out.find("\n" + p.name + " "), std::string::npos) << p.name;
        for (const std::string& option : p.optionNames)
            EXPECT_NE(r.out.find("\"" + option + "\""), std::string::npos) << option;
    }
}

TEST_F(RenderTool, RefusesBadArgumentsWithExitTwoAndWritesNothing) {
    savePicture(dir / "still.png", subjectPicture(32, 24, 16, 12));
    // 33x25 gives the odd sizes the even-size check refuses.
    savePicture(dir / "odd.png", subjectPicture(33, 25, 16, 12));
    fs::create_directory(dir.path / "taken.png");
    std::ofstream(dir / "not-a-video.mp4") << "plain text";
    fs::create_directory(dir.path / "in");
    savePicture(dir / "in/0000.png", subjectPicture(32, 24, 16, 12));
    std::ofstream(dir / "bad.preset") << "# a look\nLook=Natural\n\nMix=2\n";
    const std::string still = dir / "still.png", out = dir / "out.png";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{still, "-o", out, "--set", "Lok=Natural"}, "unknown parameter \"Lok\""},
        {{still, "-o", out, "--set", "Mix=1.5"}, "out of range 0 to 1"},
        {{still, "-o", out, "--set", "Mix=loud"}, "\"Mix\" wants a number"},
        {{still, "-o", out, "--set", "Look=Purple"}, "\"Purple\" is not an option of \"Look\""},
        {{still, "-o", out, "--set", "Auto Floor=maybe"}, "\"Auto Floor\" is a switch"},
        {{still, "-o", out, "--set", "Accent Color=#ff00zz"}, "\"Accent Color\" wants a colour"},
        {{still, "-o", out, "--set", "Words=" + std::string(5000, 'A')}, "at most 4096 bytes"},
        {{still, "-o", out, "--set", "Mix"}, "is not NAME=VALUE"},
        {{still, "-o", out, "--preset", dir / "bad.preset"},
         "bad.preset:4: \"Mix\" = 2 is out of range"},
        {{still, "-o", out, "--preset", dir / "missing.preset"}, "cannot read preset"},
        {{dir / "missing.mp4", "-o", out}, "cannot read input"},
        {{dir / "not-a-video.mp4", "-o", out}, "cannot read input"},
        {{still, "-o", dir / "no/such/folder/out.mp4"}, "does not exist or is not writable"},
        {{still, "-o", dir / "taken.png"}, "it is a folder"},
        {{still, "-o", dir / "out.avi"}, "want a name ending in .mp4, .png or /"},
        {{still, "-o", dir / "out.mp4", "--fps", "5"}, "below 10"},
        {{dir / "odd.png", "-o", dir / "out.mp4"}, "needs an even width and height"},
        {{still, "-o", dir / "out.mp4", "--size", "33x24"}, "needs an even width and height"},
        {{still, "-o", dir / "out.mp4", "--bpm", "1000"}, "--bpm '1000'"},
        {{still, "-o", still}, "would overwrite the input"},
        {{dir / "in", "-o", dir / "in/", "--fps", "25"}, "would overwrite the input"},
        {{still, "-o", out, "--contact-sheet=Mix"}, "wants an option parameter"},
        {{still, "-o", dir / "sheet.mp4", "--contact-sheet"}, "must end in .png"},
        {{still, "-o", dir / "frames/", "--frames", "0"}, "--frames '0'"},
    };
    // Taken once, so every refusal is checked to leave the folder exactly as it was, with no
    // partial output.
    const std::vector<std::string> before = dir.files();
    for (const Case& c : cases) {
        const RunResult r = runTool(c.args, dir.path);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos)
            << "wanted: " << c.message << "\ngot: " << r.err;
        EXPECT_EQ(dir.files(), before) << c.message;
    }
}

// A still through the tool, with parameters by name or from a preset, is exactly what a host
// gets from the plug-in with the same values and frames.
TEST_F(RenderTool, StillRenderMatchesThePluginDrivenDirectly) {
    const Picture still = subjectPicture(96, 64, 50, 30);
    savePicture(dir / "still.png", still);
    // #ff2020 as three floats: 0x20/255 = 32/255 = 0.125490203 for green and blue, red at 1.
    const DirectHost::Settings settings = {{"Look", "White Poster"},
                                           {"Words", "HELLO|WORLD"},
                                           {"Word Size", "0.3"},
                                           {"Accent Color", "1"},
                                           {"Accent Color_green", "0.125490203"},
                                           {"Accent Color_blue", "0.125490203"},
                                           {"Mix", "0.8"}};
    const std::vector<std::string> byName = {"--set", "Look=White Poster",
                                             "--set", "Words=HELLO|WORLD",
                                             "--set", "Word Size=0.3",
                                             "--set", "Accent Color=#ff2020",
                                             "--set", "Mix=0.8"};
    // Spaces around '=', a lower-case name and upper-case hex check that the preset reader
    // tolerates them and gives the same bytes as --set.
    std::ofstream(dir / "look.preset")
        << "# shared look\nLook = White Poster\n\nWords=HELLO|WORLD\n"
           "Word Size=0.3\naccent color=#FF2020\nMix=0.8\n";
    const std::vector<std::string> base = {dir / "still.png", "--frames", "6", "--fps", "25"};

    ASSERT_TRUE(ranOk(runTool(concat(concat(base, {"-o", dir / "set.png"}), byName), dir.path)));
    ASSERT_EQ(
        runTool(concat(base, {"-o", dir / "preset.png", "--preset", dir / "look.preset"}), dir.path)
            .code,
        0);
    ASSERT_TRUE(ranOk(runTool(concat(base, {"-o", dir / "default.png"}), dir.path)));

    // A still is rendered a while before the frames that are written.
    const int leadIn = int(render::leadInFrames(render::InputKind::Still, {kFps, 1}, false));
    // The PNG is compared with the last of the six direct frames, after the same lead-in the tool
    // uses for a still.
    const auto expected = direct.render({still}, 6, settings, 0, 0, leadIn);
    const auto defaults = direct.render({still}, 6, {}, 0, 0, leadIn);
    EXPECT_LE(maxDifference(readPicture(dir / "set.png"), expected.back()), 1);
    EXPECT_LE(maxDifference(readPicture(dir / "default.png"), defaults.back()), 1);
    // Without this check a plug-in ignoring its settings would pass the two comparisons above.
    EXPECT_GT(maxDifference(readPicture(dir / "default.png"), expected.back()), 40)
        << "the settings must change the picture for this comparison to mean anything";
    EXPECT_EQ(readFile(dir / "preset.png"), readFile(dir / "set.png"));
}

// Each output frame is the plug-in's answer to the matching input frame, with the bar phase a
// host would send at that frame's time.
TEST_F(RenderTool, EveryFrameMatchesAHostSendingTheBeat) {
    std::vector<Picture> inputs;
    fs::create_directory(dir.path / "in");
    for (int f = 0; f < 12; ++f) {
        // The disc moves 4 px right each frame, so an output matched to the wrong input frame
        // differs.
        inputs.push_back(subjectPicture(80, 48, 20.0f + 4.0f * f, 24));
        char name[32];
        std::snprintf(name, sizeof name, "in/%04d.png", f);
        savePicture(dir / name, inputs.back());
    }
    const DirectHost::Settings settings = {{"Word Size", "0.4"}, {"Words", "ONE|TWO|THREE"}};
    // --bar-offset 0.1 matches the 0.1 handed to the direct render below, so both send the same
    // phase for each frame.
    const RunResult r = runTool(concat({dir / "in", "-o", dir / "out/", "--fps", "25", "--bpm",
                                        "150", "--bar-offset", "0.1"},
                                       setArgs(settings)),
                                dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    // One frame first, so the plug-in follows the bar phase from the first written frame.
    const auto expected =
        direct.render(inputs, 12, settings, 150, 0.1,
                      int(render::leadInFrames(render::InputKind::Sequence, {kFps, 1}, true)));
    // Twelve inputs give exactly twelve outputs, numbered from 000000 to 000011.
    ASSERT_EQ(fs::exists(dir / "out/000012.png"), false);
    int changes = 0;
    for (int f = 0; f < 12; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "out/%06d.png", f);
        EXPECT_LE(maxDifference(readPicture(dir / name), expected[size_t(f)]), 1) << "frame " << f;
        // Counting changes keeps the per-frame comparison from passing on a sequence where nothing
        // moves.
        if (f > 0) changes += expected[size_t(f)] != expected[size_t(f - 1)];
    }
    EXPECT_GT(changes, 0);
}

TEST_F(RenderTool, LengthAndRateAreFrameExact) {
    runShell(
        "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 20 -pix_fmt yuv420p " +
        shellQuote(dir / "clip.mp4"));
    const std::string clip = dir / "clip.mp4";
    struct Case {
        std::vector<std::string> args;
        int frames;
    } cases[] = {
        {{clip}, 20},
        {{clip, "--frames", "7"}, 7},
        {{clip, "--seconds", "0.4"}, 10},
        {{clip, "--fps", "50"}, 40},
        {{}, 25}, // the demo performer: one second by --seconds below
    };
    for (Case& c : cases) {
        fs::remove_all(dir.path / "out");
        std::vector<std::string> args = concat(c.args, {"-o", dir / "out/"});
        if (c.args.empty())
            args = {"-o", dir / "out/", "--seconds", "1", "--fps", "25", "--size", "64x36"};
        const RunResult r = runTool(args, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        int count = 0;
        for (const auto& e : fs::directory_iterator(dir.path / "out"))
            count += e.path().extension() == ".png";
        EXPECT_EQ(count, c.frames) << args[0];
    }
    // Footage shot rotated (phones) keeps its upright shape.
    runShell("ffmpeg -v error -i " + shellQuote(clip) + " -c copy -metadata:s:v rotate=90 " +
             shellQuote(dir / "rotated.mp4"));
    ASSERT_TRUE(ranOk(runTool({dir / "rotated.mp4", "-o", dir / "rotated.png"}, dir.path)));
    EXPECT_EQ(probe(dir / "rotated.png", "stream=width,height"), "width=48\nheight=64\n");

    ASSERT_EQ(runTool({"-o", dir / "demo.mp4", "--seconds", "2", "--fps", "12", "--size", "64x36"},
                      dir.path)
                  .code,
              0);
    const std::string info = probe(dir / "demo.mp4", "stream=nb_read_frames,r_frame_rate");
    // 2 s at 12 fps is 24 frames, read by ffprobe's frame count rather than taken from the header.
    EXPECT_NE(info.find("nb_read_frames=24"), std::string::npos) << info;
    EXPECT_NE(info.find("r_frame_rate=12/1"), std::string::npos) << info;
}

TEST_F(RenderTool, SameCommandGivesTheSameBytes) {
    for (const char* out : {"a.mp4", "b.mp4"})
        ASSERT_EQ(runTool({"-o", dir / out, "--seconds", "1", "--bpm", "128", "--size", "96x54"},
                          dir.path)
                      .code,
                  0);
    for (const char* out : {"a/", "b/"})
        ASSERT_EQ(
            runTool({"-o", dir / out, "--frames", "8", "--bpm", "128", "--size", "96x54"}, dir.path)
                .code,
            0);
    // Two runs of one command must give identical bytes, the mp4 container included.
    EXPECT_EQ(readFile(dir / "a.mp4"), readFile(dir / "b.mp4"));
    for (int f = 0; f < 8; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.png", f);
        EXPECT_EQ(readFile(dir.path / "a" / name), readFile(dir.path / "b" / name)) << name;
    }
}

// With "Mix" at 0 the plug-in hands back its input, so colour and alpha survive the whole road:
// decode, premultiply, the plug-in, read back, PNG or BT.709 limited-range H.264.
TEST_F(RenderTool, ColourAndAlphaSurviveTheRoundTrip) {
    // Four 16 px columns: three opaque colours and a dark red at alpha 128, to test straight
    // alpha.
    Picture patches{64, 32, std::vector<uint8_t>(64 * 32 * 4)};
    const uint8_t colours[4][4] = {
        {230, 40, 30, 255}, {40, 200, 90, 255}, {50, 80, 220, 255}, {100, 0, 0, 128}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            std::copy_n(colours[x / 16], 4, &patches.rgba[(size_t(y) * 64 + size_t(x)) * 4]);
    savePicture(dir / "patches.png", patches);
    const std::vector<std::string> passThrough = {"--set", "Mix=0", "--frames", "2"};
    ASSERT_EQ(
        runTool(concat({dir / "patches.png", "-o", dir / "out.png"}, passThrough), dir.path).code,
        0);
    ASSERT_EQ(
        runTool(concat({dir / "patches.png", "-o", dir / "out.mp4"}, passThrough), dir.path).code,
        0);
    ASSERT_EQ(
        runTool(concat({dir / "patches.png", "-o", dir / "pm.png", "--premultiplied"}, passThrough),
                dir.path)
            .code,
        0);

    const Picture png = readPicture(dir / "out.png"), video = readPicture(dir / "out.mp4"),
                  pm = readPicture(dir / "pm.png");
    ASSERT_EQ(video.w, 64);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* want = colours[i];
        // Each patch is sampled at its centre column and the middle row, away from the edges where
        // encoding blurs colour.
        const uint8_t *p = png.at(i * 16 + 8, 16), *v = video.at(i * 16 + 8, 16),
                      *q = pm.at(i * 16 + 8, 16);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(p[c], want[c], 2) << "png patch " << i;
        // A video has no alpha: it shows the picture over black.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(v[c], premultiplied(want[c], want[3]), 4) << "mp4 patch " << i;
        // Input said to be premultiplied already is not multiplied again.
        const int straight = want[3] == 255 ? want[0] : std::min(255, want[0] * 255 / want[3]);
        EXPECT_NEAR(q[0], straight, 2) << "premultiplied patch " << i;
    }
    const std::string tags =
        probe(dir / "out.mp4", "stream=codec_name,pix_fmt,color_range,color_space");
    for (const char* tag :
         {"codec_name=h264", "pix_fmt=yuv420p", "color_range=tv", "color_space=bt709"})
        EXPECT_NE(tags.find(tag), std::string::npos) << tags;
}

// Footage carries its colour in YUV with a matrix and range, and keyed footage its alpha beside
// it: all of it must reach the plug-in as the picture that was encoded.
TEST_F(RenderTool, VideoAndJpegInputsArriveAsTheyWereEncoded) {
    // One colour, 0x3060c0, encoded three ways: BT.709 limited range with tags, the same without
    // tags, and a JPEG; all must return within 4.
    const std::string colour = "ffmpeg -v error -f lavfi -i color=c=0x3060c0:s=1280x720:r=25 "
                               "-frames:v 1 ";
    const std::string bt709 = "-vf format=rgb24,scale=out_color_matrix=bt709:out_range=tv,"
                              "format=yuv420p ";
    runShell(colour + bt709 + "-color_range tv -colorspace bt709 " +
             shellQuote(dir / "tagged.mp4"));
    runShell(colour + bt709 + shellQuote(dir / "untagged.mp4"));
    runShell(colour + shellQuote(dir / "full-range.jpg"));
    const std::vector<std::string> passThrough = {"--set", "Mix=0", "--size", "64x36"};
    for (const char* clip : {"tagged.mp4", "untagged.mp4", "full-range.jpg"}) {
        ASSERT_TRUE(
            ranOk(runTool(concat({dir / clip, "-o", dir / "clip.png"}, passThrough), dir.path)));
        const Picture picture = readPicture(dir / "clip.png");
        const uint8_t* c = picture.at(32, 18);
        EXPECT_NEAR(c[0], 0x30, 4) << clip;
        EXPECT_NEAR(c[1], 0x60, 4) << clip;
        EXPECT_NEAR(c[2], 0xc0, 4) << clip;
    }

    savePicture(dir / "keyed.png", subjectPicture(64, 36, 32, 18));
    // VP9 in yuva420p carries the disc's alpha beside the colour, which the tool must read.
    runShell("ffmpeg -v error -loop 1 -i " + shellQuote(dir / "keyed.png") +
             " -t 0.2 -r 25 -c:v libvpx-vp9 -pix_fmt yuva420p " + shellQuote(dir / "keyed.webm"));
    ASSERT_EQ(
        runTool(concat({dir / "keyed.webm", "-o", dir / "keyed-out.png"}, passThrough), dir.path)
            .code,
        0);
    const Picture keyed = readPicture(dir / "keyed-out.png");
    // Alpha near 0 in the corner and near 255 at the centre show the key survived decoding.
    EXPECT_LE(keyed.at(1, 1)[3], 8) << "the key around the subject";
    EXPECT_GE(keyed.at(32, 18)[3], 247) << "the subject";
}

TEST_F(RenderTool, ContactSheetShowsEveryOptionInOrder) {
    savePicture(dir / "still.png", subjectPicture(64, 48, 32, 24));
    const std::vector<std::string> base = {dir / "still.png", "--frames", "3", "--fps", "25"};
    ASSERT_EQ(
        runTool(concat(base, {"-o", dir / "sheet.png", "--contact-sheet=Background"}), dir.path)
            .code,
        0);
    const host::ParameterInfo* background = nullptr;
    for (const host::ParameterInfo& p : direct.table())
        if (p.name == "Background") background = &p;
    ASSERT_NE(background, nullptr);
    const Picture sheet = readPicture(dir / "sheet.png");
    // Cells are laid out from the option count and cell size; the loop below places cell i by
    // column and row.
    const render::SheetLayout layout = render::sheetLayout(background->optionNames.size(), 64, 48);
    ASSERT_EQ(sheet.w, layout.width);
    ASSERT_EQ(sheet.h, layout.height);
    for (size_t i = 0; i < background->optionNames.size(); ++i) {
        const auto cell = direct.render(
            {subjectPicture(64, 48, 32, 24)}, 3, {{"Background", background->optionNames[i]}}, 0, 0,
            int(render::leadInFrames(render::InputKind::Still, {kFps, 1}, false)));
        const int left = layout.margin + int(i) % layout.columns * (64 + layout.margin);
        const int top = layout.titleHeight + int(i) / layout.columns * (48 + layout.labelHeight);
        int worst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* d = &cell.back()[(size_t(47 - y) * 64 + size_t(x)) * 4];
                // The sheet's ground colour: each cell's expected pixel is its premultiplied
                // colour plus the ground times (1 - alpha).
                const uint8_t ground[3] = {24, 24, 26};
                for (int c = 0; c < 3; ++c) {
                    const int want = d[c] + (ground[c] * (255 - d[3]) + 127) / 255;
                    worst = std::max(worst, std::abs(want - int(sheet.at(left + x, top + y)[c])));
                }
            }
        EXPECT_LE(worst, 2) << background->optionNames[i];
    }
}

TEST_F(RenderTool, ProgressShowsOnlyOnATerminal) {
    const std::vector<std::string> args = {"-o", dir / "a.mp4", "--frames",
                                           "20", "--size",      "64x36"};
    const RunResult quiet = runTool(args, dir.path);
    ASSERT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
    // script runs the tool under a pseudo-terminal, so it sees a terminal; the plain run above
    // must print nothing.
    const std::string shown =
        runShell("script -qec " + shellQuote(toolCommand(args)) + " /dev/null");
    EXPECT_NE(shown.find("frame 20/20"), std::string::npos) << shown;
    EXPECT_NE(shown.find("fps"), std::string::npos) << shown;
    EXPECT_NE(shown.find("left"), std::string::npos) << shown;
}

TEST(BeatSchedule, BarPhaseFollowsTheFrameTime) {
    struct Case {
        int64_t frame;
        render::Rational fps;
        double bpm, offset;
        float phase;
    } cases[] = {
        {0, {30, 1}, 120, 0, 0.0f},           {15, {30, 1}, 120, 0, 0.25f}, // one beat in, at 0.5 s
        {60, {30, 1}, 120, 0, 0.0f},          // the second downbeat lands on its frame
        {0, {25, 1}, 120, 0.5, 0.75f},        // first downbeat half a second in
        {30000, {30000, 1001}, 120, 0, 0.5f}, // 1001 s into a 29.97 render, still exact
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(render::barPhaseAt(c.frame, c.fps, c.bpm, c.offset), c.phase) << c.frame;
}

TEST(DemoPerformer, MovesAndIsKeyedInAlpha) {
    render::Image a, b;
    render::drawDemoPerformer(a, 320, 180, 0.0);
    // Drawn at two times, so the last check shows the performer moves.
    render::drawDemoPerformer(b, 320, 180, 0.25);
    ASSERT_TRUE(a.premultiplied);
    const auto alpha = [](const render::Image& im, int x, int y) {
        return im.rgba[(size_t(y) * 320 + size_t(x)) * 4 + 3];
    };
    // Corners transparent, torso opaque, and over 100 partly covered pixels for the edges.
    EXPECT_EQ(alpha(a, 2, 2), 0);
    EXPECT_EQ(alpha(a, 317, 177), 0);
    EXPECT_EQ(alpha(a, 160, 80), 255); // the torso
    int partial = 0;
    for (size_t i = 3; i < a.rgba.size(); i += 4)
        partial += a.rgba[i] > 0 && a.rgba[i] < 255;
    EXPECT_GT(partial, 100) << "edges are antialiased";
    EXPECT_NE(a.rgba, b.rgba);
}
