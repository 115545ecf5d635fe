// blazonet-render: puts a clip (or the built-in demo performer) through the
// built Blazonet plug-in, loaded through plugMain like any host loads it, and
// writes an MP4, a folder of PNG frames, one PNG or a contact sheet of looks.
#include "host/render/BeatDetector.h"
#include "host/render/BeatSchedule.h"
#include "host/render/ContactSheet.h"
#include "host/render/FrameSink.h"
#include "host/render/FrameSource.h"
#include "host/render/InputProbe.h"
#include "host/render/Options.h"
#include "host/render/Overlap.h"
#include "host/render/ParameterSettings.h"
#include "host/render/Progress.h"
#include "host/render/RenderPlan.h"
#include "host/render/Renderer.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr size_t kFramesInFlight = 3; // per side: decoded ahead, and waiting to be encoded

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) {
    interrupted = 1;
}

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "blazonet-render: %s\n", message.c_str());
    return code;
}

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
        for (const host::ParameterInfo& q : table)
            if (q.type == FF_TYPE_OPTION && !p) p = &q;
        if (!p) error = "the plug-in has no option parameter for a contact sheet";
        return p;
    }
    p = render::findParameter(table, o.sheetParameter);
    if (!p || p->type != FF_TYPE_OPTION) {
        error = "--contact-sheet wants an option parameter; \"" + o.sheetParameter + "\" is " +
                (p ? "not one" : "unknown");
        return nullptr;
    }
    return p;
}

struct Job {
    render::RenderOptions options;
    render::InputInfo input;
    render::RenderPlan plan;
    std::vector<render::ParameterAssignment> settings;
    const host::ParameterInfo* sheet = nullptr;
    render::Soundtrack sound;   // the input's first audio stream, or --audio's
    render::BeatAnalysis beats; // with --bpm auto
};

// The sound under the render: --audio's file, else a video input's own; --bpm auto needs one.
bool findSoundtrack(Job& job, std::string& error) {
    const render::RenderOptions& o = job.options;
    if (!o.audio.empty()) {
        if (!render::probeSoundtrack(o.audio, false, job.sound, error)) {
            error = "--audio: " + error;
            return false;
        }
        if (!job.sound.present()) {
            error = "--audio: '" + o.audio + "' has no audio stream";
            return false;
        }
    } else if (job.input.kind == render::InputKind::Video) {
        // The input was read a moment ago; a second look that fails just finds no sound.
        std::string ignored;
        render::probeSoundtrack(job.input.path, true, job.sound, ignored);
    }
    if (o.bpmAuto && !job.sound.present()) {
        error = std::string("--bpm auto needs sound to find the beat in, and ") +
                (job.input.kind == render::InputKind::Video ? "the input has none"
                                                            : "this input has no sound") +
                ": give --audio FILE";
        return false;
    }
    return true;
}

// --bpm auto: the beat of the soundtrack, or a refusal when it has none (unless allowed).
bool findBeat(Job& job, std::string& error) {
    if (!render::detectBeats(job.sound, job.beats, error)) return false;
    if (!job.beats.steady) {
        const std::string what =
            "no steady beat in the sound of '" + job.sound.path + "': " + job.beats.problem;
        if (!job.options.allowNoBeat) {
            error = what + " (--allow-no-beat renders it on the plug-in's own clock)";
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

bool addLanes(render::Renderer& renderer, const Job& job, std::string& error) {
    if (!job.sheet) return renderer.addLane(job.plan.width, job.plan.height, job.settings, error);
    for (float value : job.sheet->optionValues) {
        std::vector<render::ParameterAssignment> settings = job.settings;
        settings.push_back({job.sheet->index, false, value, {}});
        if (!renderer.addLane(job.plan.width, job.plan.height, settings, error)) return false;
    }
    return true;
}

// Feeds every input frame through the lanes; a sink, when given, takes each output.
bool renderFrames(render::Renderer& renderer, const Job& job, render::WriteBehind* sink,
                  render::StageTimes* times, int64_t& rendered, std::string& error) {
    render::DecodePlan decode{job.plan.width, job.plan.height, job.plan.fps, job.plan.frames,
                              job.options.inputPremultiplied};
    decode.allowYuv = job.options.colourInGl;
    std::unique_ptr<render::FrameSource> opened = render::openSource(job.input, decode, error);
    if (!opened) return false;
    // Decoding runs ahead on its own thread while the GPU renders.
    render::ReadAhead source(std::move(opened), kFramesInFlight);
    const render::BeatTiming timing{job.plan.fps, job.options.bpm, job.options.barOffset,
                                    job.beats.steady ? &job.beats.track : nullptr};
    const int64_t expected = job.plan.frames > 0
                                 ? job.plan.frames
                                 : std::llround(job.input.duration * job.plan.fps.value());
    render::Progress progress(expected, isatty(STDERR_FILENO) != 0);
    render::Image frame, output;
    for (rendered = 0; job.plan.frames < 0 || rendered < job.plan.frames; ++rendered) {
        if (interrupted) {
            error = "interrupted";
            return false;
        }
        render::StageClock clock(times);
        const render::FrameStatus status = source.next(frame, error);
        clock.lap(render::Stage::Input);
        if (status == render::FrameStatus::Failed) return false;
        if (status == render::FrameStatus::End) break;
        if (!renderer.renderFrame(frame, status == render::FrameStatus::New, rendered, timing,
                                  error))
            return false;
        if (sink) {
            render::StageClock outputClock(times);
            if (job.options.outputKind == render::OutputKind::Video && job.options.colourInGl) {
                if (!renderer.readOutputYuv420(0, output, error)) return false;
            } else {
                renderer.readOutput(0, output);
            }
            outputClock.lap(render::Stage::ReadBack);
            if (!sink->take(output, error)) return false;
            outputClock.lap(render::Stage::Output);
        }
        if (times) ++times->frames;
        progress.frameDone(rendered + 1);
    }
    progress.finish();
    if (rendered == 0) error = "the input gave no frames";
    return rendered > 0;
}

bool writeContactSheet(render::Renderer& renderer, const Job& job, std::string& error) {
    std::vector<render::SheetCell> cells;
    for (size_t i = 0; i < renderer.laneCount(); ++i)
        cells.push_back({renderer.laneOutput(i), job.sheet->optionNames[i]});
    return render::writePngFile(job.options.output,
                                render::composeContactSheet(job.sheet->name, cells), error);
}

int runRender(render::Renderer& renderer, const Job& job) {
    std::string error;
    // The plug-in reads its fixed frame step once, on its first frame: set it before any.
    setenv("DUVOD_FIXED_DT", render::fixedDeltaText(job.plan.fps).c_str(), 1);
    if (!renderer.startGl(error) || !addLanes(renderer, job, error))
        return fail(kExitFailed, error);
    std::unique_ptr<render::WriteBehind> sink;
    const render::OutputKind kind = job.options.outputKind;
    if (kind != render::OutputKind::Png) {
        const render::Soundtrack sound = job.options.noAudio ? render::Soundtrack{} : job.sound;
        const render::PixelLayout layout =
            job.options.colourInGl ? render::PixelLayout::Yuv420 : render::PixelLayout::Rgba;
        std::unique_ptr<render::FrameSink> opened =
            render::openSink(job.options.output, kind, job.plan.width, job.plan.height,
                             job.plan.fps, sound, error, layout);
        if (!opened) return fail(kExitFailed, error);
        // Encoding runs behind on its own thread while the GPU renders the next frames.
        sink = std::make_unique<render::WriteBehind>(std::move(opened), kFramesInFlight);
    }
    int64_t rendered = 0;
    render::StageTimes times;
    render::StageTimes* measured = job.options.stageTimes ? &times : nullptr;
    renderer.measure(measured);
    bool ok = renderFrames(renderer, job, sink.get(), measured, rendered, error);
    if (measured) std::fprintf(stderr, "%s\n", times.report().c_str());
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
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "wrote %s (%lld frames, %dx%d, %s fps)\n", job.options.output.c_str(),
                     static_cast<long long>(rendered), job.plan.width, job.plan.height,
                     render::formatRational(job.plan.fps).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Job job;
    std::string error;
    if (!render::parseOptions(argc, argv, job.options, error))
        return fail(kExitUsage, error + " (--help shows the options)");
    if (job.options.help) {
        std::fputs(render::usageText(), stdout);
        return 0;
    }
    const std::string plugin =
        job.options.plugin.empty() ? BLAZONET_RENDER_PLUGIN : job.options.plugin;
    render::Renderer renderer;
    if (!renderer.openPlugin(plugin, error))
        return fail(kExitUsage, "cannot load plug-in: " + error);
    if (job.options.list) {
        std::fputs(render::formatParameterTable(renderer.parameters()).c_str(), stdout);
        return 0;
    }
    // Everything the user gave is checked before the plug-in gets any of it.
    if (!resolveSettings(job.options, renderer.parameters(), job.settings, error))
        return fail(kExitUsage, error);
    if (job.options.contactSheet &&
        !(job.sheet = sheetParameter(job.options, renderer.parameters(), error)))
        return fail(kExitUsage, error);
    if (!render::probeInput(job.options.input, job.input, error) || !findSoundtrack(job, error) ||
        !render::planRender(job.options, job.input,
                            job.options.audio.empty() ? 0.0 : job.sound.duration, job.plan,
                            error) ||
        !render::checkWritable(job.options.output, job.options.outputKind, error))
        return fail(kExitUsage, error);
    if (render::overwritesInput(job.options.input, job.input.kind == render::InputKind::Sequence,
                                job.options.output, job.options.outputKind))
        return fail(kExitUsage, "output '" + job.options.output + "' would overwrite the input");
    if (job.options.bpmAuto && !findBeat(job, error)) return fail(kExitUsage, error);
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    return runRender(renderer, job);
}
