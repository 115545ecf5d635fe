// blazonet-render with sound: the soundtrack kept in sync and cut to the render, --audio,
// the refusals, and --bpm auto driving the plug-in so its flash and words land on the
// beats of drum loops whose beats are known. The tool runs as a user runs it.
#include "render_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

using namespace rendertest;

namespace {

constexpr int kFps = 25;
constexpr int kWidth = 160, kHeight = 90;

std::string probeEntries(const std::string& path, const std::string& stream,
                         const std::string& entries) {
    return runShell("ffprobe -v error -select_streams " + stream + " -show_entries " + entries +
                    " -of default=nw=1:nk=1 " + shellQuote(path));
}

double probeNumber(const std::string& path, const std::string& stream, const std::string& entry) {
    return std::atof(probeEntries(path, stream, "stream=" + entry).c_str());
}

// Mono samples of a file's first audio stream at 8 kHz.
std::vector<float> soundOf(const std::string& path) {
    const std::string raw = runShell("ffmpeg -v error -nostdin -i " + shellQuote(path) +
                                     " -map 0:a:0 -ac 1 -ar 8000 -f f32le -");
    std::vector<float> samples(raw.size() / 4);
    std::copy_n(raw.data(), samples.size() * 4, reinterpret_cast<char*>(samples.data()));
    return samples;
}

// Seconds at which the sound first rises above half its peak after `from`.
double firstLoudAfter(const std::vector<float>& s, double from) {
    float peak = 0;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    for (size_t i = size_t(from * 8000); i < s.size(); ++i)
        if (std::fabs(s[i]) > peak / 2) return double(i) / 8000;
    return -1;
}

// A clip whose sound is a click every second, the first at 0.5 s: where the clicks are
// shows whether the sound kept its place against the picture.
void makeClickingClip(const std::string& path, double seconds, const char* audioCodec) {
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x90:rate=25 -f lavfi -i "
             "\"aevalsrc='if(lt(mod(t+0.5,1),0.01),0.8*sin(2*PI*1000*t),0)':s=48000\" -t " +
             std::to_string(seconds) + " -c:v libx264 -pix_fmt yuv420p -c:a " + audioCodec + " " +
             shellQuote(path));
}

// Every frame of a rendered PNG folder, as RGBA, in one ffmpeg run.
std::vector<std::vector<uint8_t>> framesOf(const std::string& folder) {
    const std::string raw =
        runShell("ffmpeg -v error -nostdin -framerate 25 -i " + shellQuote(folder + "%06d.png") +
                 " -f rawvideo -pix_fmt rgba -");
    const size_t size = size_t(kWidth) * kHeight * 4;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + size <= raw.size(); at += size)
        frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + size));
    return frames;
}

// The frame a beat at time t shows on first: the one at t or just after it.
int frameOf(double t) {
    return int(std::ceil(t * kFps - 1e-9));
}

// Frames whose beat could honestly be either neighbour: the beat lies within 10 ms of a frame
// boundary, closer than a detector can promise.
bool nearBoundary(double t) {
    const double f = t * kFps;
    return std::fabs(f - std::round(f)) * 1000.0 / kFps < 10.0;
}

double tempoPrinted(const std::string& out) {
    const size_t at = out.find("beat: ");
    return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 6);
}

// Frames a set of beats predicts, checked against the frames that showed one; frames of beats
// near a frame boundary may show on either side.
void expectBeatFrames(const std::set<int>& shown, const std::vector<double>& beats, int first,
                      int last, const std::string& name) {
    std::set<int> unexplained = shown;
    for (double t : beats) {
        const int f = frameOf(t);
        if (f < first || f > last) continue;
        const bool seen = shown.count(f) || (nearBoundary(t) && shown.count(f + 1)) ||
                          (nearBoundary(t) && shown.count(f - 1));
        EXPECT_TRUE(seen) << name << ": the beat at " << t << " s shows on no frame near " << f;
        for (int g = f - 1; g <= f + 1; ++g)
            if (g == f || nearBoundary(t)) unexplained.erase(g);
    }
    for (int f : unexplained)
        EXPECT_TRUE(f < first || f > last) << name << ": frame " << f << " changes off the beat";
}

} // namespace

TEST(RenderSound, VideoKeepsItsSoundInSyncAndCutToTheRender) {
    TempDir dir;
    makeClickingClip(dir / "clip.mp4", 3, "aac");
    makeClickingClip(dir / "mp3clip.mkv", 3, "libmp3lame");
    const std::string clip = dir / "clip.mp4";
    ASSERT_TRUE(fs::exists(clip));
    struct Case {
        std::vector<std::string> args;
        double seconds;
        const char* codec;
    } cases[] = {
        {{clip, "-o", dir / "cut.mp4", "--frames", "40"}, 1.6, "aac"},
        {{clip, "-o", dir / "whole.mp4"}, 3.0, "aac"},
        {{dir / "mp3clip.mkv", "-o", dir / "from-mp3.mp4", "--seconds", "2"}, 2.0, "aac"},
        {{clip, "-o", dir / "faster.mp4", "--fps", "50", "--frames", "100"}, 2.0, "aac"},
    };
    for (const Case& c : cases) {
        const std::string out = c.args[2];
        const RunResult r = runTool(c.args, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const double frame = 1.0 / probeNumber(out, "v:0", "r_frame_rate");
        EXPECT_EQ(probeEntries(out, "a:0", "stream=codec_name"), std::string(c.codec) + "\n");
        EXPECT_NEAR(probeNumber(out, "v:0", "duration"), c.seconds, 1e-6) << out;
        EXPECT_NEAR(probeNumber(out, "a:0", "duration"), c.seconds, frame) << out;
        EXPECT_NEAR(probeNumber(out, "a:0", "start_time"), 0, frame) << out;
        // The clicks stay where they were against the picture: at 0.5 s, 1.5 s, ...
        const std::vector<float> sound = soundOf(out);
        for (double click = 0.5; click < c.seconds; click += 1.0)
            EXPECT_NEAR(firstLoudAfter(sound, click - 0.2), click, 0.005) << out;
    }
    // AAC that already fits is copied as it was.
    const auto packets = [](const std::string& file) {
        return runShell("ffmpeg -v error -i " + shellQuote(file) +
                        " -map 0:a:0 -c copy -f data - | md5sum");
    };
    EXPECT_EQ(packets(dir / "whole.mp4"), packets(clip));
    EXPECT_NE(packets(dir / "cut.mp4"), packets(clip));

    ASSERT_EQ(runTool({clip, "-o", dir / "silent.mp4", "--no-audio"}, dir.path).code, 0);
    EXPECT_EQ(probeEntries(dir / "silent.mp4", "a", "stream=index"), "");
    EXPECT_EQ(probeEntries(dir / "silent.mp4", "v", "stream=nb_frames"), "75\n");
}

// --audio puts a song under a still or the demo, for the song's length unless told otherwise.
TEST(RenderSound, AudioFileGivesTheSoundAndTheLength) {
    TempDir dir;
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i color=c=0x804020:s=160x90 -frames:v 1 " +
             shellQuote(dir / "still.png"));
    makeClickingClip(dir / "song.mp4", 2.4, "aac");
    runShell("ffmpeg -v error -nostdin -y -i " + shellQuote(dir / "song.mp4") + " -vn " +
             shellQuote(dir / "song.wav"));
    struct Case {
        std::vector<std::string> args;
        int frames;
    } cases[] = {
        {{dir / "still.png", "-o", dir / "still.mp4", "--audio", dir / "song.wav"}, 60},
        {{"-o", dir / "demo.mp4", "--audio", dir / "song.mp4", "--size", "160x90"}, 60},
        {{"-o", dir / "short.mp4", "--audio", dir / "song.wav", "--size", "160x90", "--seconds",
          "1"},
         25},
        {{"-o", dir / "long.mp4", "--audio", dir / "song.wav", "--size", "160x90", "--seconds",
          "3"},
         75},
    };
    for (const Case& c : cases) {
        const RunResult r = runTool(concat(c.args, {"--fps", "25"}), dir.path);
        const std::string out = c.args[0] == "-o" ? c.args[1] : c.args[2];
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(probeEntries(out, "v:0", "stream=nb_frames"), std::to_string(c.frames) + "\n");
        // Longer than the song: the rest is silence.
        EXPECT_NEAR(probeNumber(out, "a:0", "duration"), c.frames / 25.0, 0.04) << out;
        EXPECT_NEAR(firstLoudAfter(soundOf(out), 0.3), 0.5, 0.005) << out;
    }
    ASSERT_EQ(runTool({dir / "still.png", "-o", dir / "frames/", "--audio", dir / "song.wav",
                       "--fps", "25"},
                      dir.path)
                  .code,
              0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "frames"), fs::directory_iterator{}), 60)
        << "a folder of frames lasts as long as the song too";
}

TEST(RenderSound, RefusesSoundItCannotUseAndWritesNothing) {
    TempDir dir;
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i color=c=gray:s=160x90 -frames:v 1 " +
             shellQuote(dir / "still.png"));
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x90:rate=25 -t 1 "
             "-pix_fmt yuv420p " +
             shellQuote(dir / "mute.mp4"));
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i anullsrc=r=44100:cl=mono -t 6 " +
             shellQuote(dir / "silence.wav"));
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i anoisesrc=d=6:c=white:a=0.3:seed=5 " +
             shellQuote(dir / "noise.wav"));
    std::ofstream(dir / "broken.mp3") << "not a sound";
    std::ofstream(dir / "beats.txt") << "0.5 1\n1.0 2\n0.9 3\n";
    const std::string still = dir / "still.png", out = dir / "out.mp4";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{still, "-o", out, "--audio", dir / "missing.wav"}, "--audio: cannot read"},
        {{still, "-o", out, "--audio", dir / "broken.mp3"}, "--audio: cannot read"},
        {{still, "-o", out, "--audio", dir / "mute.mp4"}, "has no audio stream"},
        {{still, "-o", out, "--bpm", "auto"}, "--bpm auto needs sound"},
        {{dir / "mute.mp4", "-o", out, "--bpm", "auto"}, "the input has none"},
        {{still, "-o", out, "--audio", dir / "silence.wav", "--bpm", "auto"}, "it is silent"},
        {{still, "-o", out, "--audio", dir / "noise.wav", "--bpm", "auto"}, "no steady rhythm"},
        {{still, "-o", out, "--allow-no-beat"}, "--allow-no-beat goes with --bpm auto"},
        {{still, "-o", out, "--beats", dir / "beats.txt"}, "line 3: beat times must increase"},
        {{still, "-o", out, "--beats", dir / "missing.txt"}, "--beats: cannot read"},
        {{still, "-o", out, "--beats", dir / "beats.txt", "--bpm", "120"}, "not both"},
        {{still, "-o", out, "--meter", "3"}, "--meter goes with"},
        {{still, "-o", out, "--bpm", "120", "--meter", "5"}, "--meter '5'"},
        {{still, "-o", out, "--audio", dir / "noise.wav", "--audio-stream", "1"},
         "has 1 audio stream(s)"},
        {{still, "-o", out, "--audio-stream", "1"}, "no sound to take a stream from"},
    };
    const std::vector<std::string> before = dir.files();
    for (const Case& c : cases) {
        const RunResult r = runTool(c.args, dir.path);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos)
            << "wanted: " << c.message << "\ngot: " << r.err;
        EXPECT_EQ(dir.files(), before) << c.message;
    }
    // Asked for, music without a beat renders on the plug-in's own clock, and says so.
    const RunResult free = runTool({still, "-o", out, "--audio", dir / "noise.wav", "--bpm", "auto",
                                    "--allow-no-beat", "--seconds", "0.4"},
                                   dir.path);
    ASSERT_EQ(free.code, 0) << free.err;
    EXPECT_NE(free.err.find("own clock"), std::string::npos) << free.err;
    EXPECT_TRUE(fs::exists(out));
}

// The beat flash peaks on the frame at or just after each beat of the music, at any tempo,
// with swing, and the tempo printed is the loop's within 1 %.
TEST(RenderBeat, FlashLandsOnTheFrameOfEachBeat) {
    TempDir dir;
    const DrumLoop loops[] = {
        {90, 0, 0.95, 1.0 / 6, 7}, {128, 0, 0.72, 0, 6}, {174, 0, 0.52, 0, 6}};
    for (const DrumLoop& loop : loops) {
        const std::string name = std::to_string(int(loop.bpm)) + " bpm";
        ASSERT_TRUE(loop.write(dir / "loop.wav"));
        fs::remove_all(dir.path / "out");
        const RunResult r =
            runTool({"-o", dir / "out/", "--audio", dir / "loop.wav", "--bpm", "auto", "--fps",
                     "25", "--size", "160x90", "--set", "Beat Flash=1", "--set", "Background=Black",
                     "--set", "Word Gaps=1", "--set", "Floor Shadow=0"},
                    dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(tempoPrinted(r.out), loop.bpm, loop.bpm * 0.01) << r.out;
        const auto frames = framesOf(dir / "out/");
        ASSERT_EQ(int(frames.size()), int(loop.seconds * kFps));
        // The flash brightens the corner, far from the dancer, on a beat and fades after it.
        std::set<int> flashes;
        for (size_t f = 1; f < frames.size(); ++f)
            if (int(frames[f][0]) > int(frames[f - 1][0]) + 8) flashes.insert(int(f));
        std::vector<double> beats;
        for (const auto& b : loop.beats())
            beats.push_back(b.first);
        // The plug-in follows the beat from the first written frame (a flash shows against the
        // frame before it).
        expectBeatFrames(flashes, beats, 1, int(frames.size()) - 1, name);
    }
}

// Over a silent intro nothing flashes, the first frame included (the plug-in gets a frame
// before it, so it already follows the held bar phase); the music's first beat flashes.
TEST(RenderBeat, NoFlashOverASilentIntro) {
    TempDir dir;
    const DrumLoop loop{120, 0, 0, 0, 6};
    ASSERT_TRUE(loop.write(dir / "loop.wav"));
    for (double intro : {2.0, 8.0}) {
        SCOPED_TRACE(std::to_string(intro) + " s of silence");
        runShell("ffmpeg -v error -nostdin -y -i " + shellQuote(dir / "loop.wav") + " -af adelay=" +
                 std::to_string(int(intro * 1000)) + ":all=1 " + shellQuote(dir / "intro.wav"));
        fs::remove_all(dir.path / "out");
        const RunResult r =
            runTool({"-o",     dir / "out/",   "--audio",   dir / "intro.wav",
                     "--bpm",  "auto",         "--fps",     "25",
                     "--size", "160x90",       "--seconds", std::to_string(intro + 1),
                     "--set",  "Beat Flash=1", "--set",     "Background=Black",
                     "--set",  "Word Gaps=1",  "--set",     "Floor Shadow=0"},
                    dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto frames = framesOf(dir / "out/");
        const int firstBeat = frameOf(intro);
        ASSERT_GT(int(frames.size()), firstBeat + 1);
        // The corner, far from the dancer: black but for the flash.
        for (int f = 0; f < firstBeat; ++f)
            EXPECT_LT(int(frames[size_t(f)][0]), 24) << "frame " << f << " of the intro";
        EXPECT_GT(int(frames[size_t(firstBeat)][0]), 128) << "the first beat, frame " << firstBeat;
    }
}

// "Change Every = 1 Bar" changes the word on each downbeat, and keeps doing so as the music
// speeds up; --bar-offset moves the bars to another beat.
TEST(RenderBeat, WordsChangeOnTheDownbeatsOfDriftingMusic) {
    TempDir dir;
    const DrumLoop loop{100, 110, 1.3, 0, 11};
    ASSERT_TRUE(loop.write(dir / "loop.wav"));
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i color=c=black@0:s=160x90,format=rgba "
             "-frames:v 1 " +
             shellQuote(dir / "empty.png"));
    const std::vector<std::string> still = {dir / "empty.png",
                                            "--audio",
                                            dir / "loop.wav",
                                            "--bpm",
                                            "auto",
                                            "--fps",
                                            "25",
                                            "--set",
                                            "Change Every=1 Bar",
                                            "--set",
                                            "Words=ONE|TWO|THREE|FOUR",
                                            "--set",
                                            "Word Motion=Static",
                                            "--set",
                                            "Look=Natural",
                                            "--set",
                                            "Background=Black",
                                            "--set",
                                            "Beat Flash=0",
                                            "--set",
                                            "Word Gaps=0"};
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int firstBeat; // the loop's beat that starts the bars
    } cases[] = {
        {"found downbeat", {}, 0},
        {"--bar-offset on the second beat", {"--bar-offset", "1.85"}, 1},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir.path / "out");
        const RunResult r = runTool(concat(concat(still, {"-o", dir / "out/"}), c.extra), dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto frames = framesOf(dir / "out/");
        ASSERT_EQ(frames.size(), size_t(loop.seconds * kFps));
        std::set<int> changes;
        for (size_t f = 1; f < frames.size(); ++f)
            if (frames[f] != frames[f - 1]) changes.insert(int(f));
        std::vector<double> downbeats;
        for (const auto& b : loop.beats())
            if (((b.second - c.firstBeat) % 4 + 4) % 4 == 0 && b.first >= 2.0)
                downbeats.push_back(b.first);
        ASSERT_GE(downbeats.size(), 3u);
        // From the tracker's warm-up on (2 s), where a drifting tempo is followed beat by beat.
        expectBeatFrames(changes, downbeats, frameOf(2.0), int(frames.size()) - 1, c.name);
    }
}

// A file with two audio streams, a spoken guide and then the drums: the first is taken and the
// tool says so and how to pick the other; --audio-stream 1 takes the drums and their beat.
TEST(RenderSound, SaysWhichAudioStreamItTakes) {
    TempDir dir;
    runShell("espeak-ng -w " + shellQuote(dir / "voice.wav") +
             " 'One, two, this is the guide voice, not the song. Listen to the song instead.'");
    DrumLoop loop;
    loop.seconds = 8;
    ASSERT_TRUE(loop.write(dir / "drums.wav"));
    runShell("ffmpeg -v error -nostdin -y -i " + shellQuote(dir / "voice.wav") + " -i " +
             shellQuote(dir / "drums.wav") + " -map 0:a -map 1:a -c:a flac " +
             shellQuote(dir / "two.mka"));
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i color=c=gray:s=160x90 -frames:v 1 " +
             shellQuote(dir / "still.png"));
    const std::vector<std::string> base = {dir / "still.png", "-o",    dir / "out.png", "--audio",
                                           dir / "two.mka",   "--bpm", "auto"};
    const RunResult first = runTool(base, dir.path);
    EXPECT_NE(first.err.find("2 audio streams; using stream 0"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("--audio-stream N"), std::string::npos) << first.err;
    const RunResult drums = runTool(concat(base, {"--audio-stream", "1"}), dir.path);
    ASSERT_EQ(drums.code, 0) << drums.err;
    EXPECT_NE(drums.err.find("using stream 1"), std::string::npos) << drums.err;
    const size_t at = drums.out.find("beat: ");
    ASSERT_NE(at, std::string::npos) << drums.out;
    EXPECT_NEAR(std::stod(drums.out.substr(at + 6)), 120.0, 1.2) << drums.out;
}
