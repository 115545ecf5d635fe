/*
 * Decides a render's frame rate, size and frame count before rendering starts. The rate comes from
 * the options, then the input, then 30/1, and is refused below the minimum; the size comes from
 * --size, the demo's fixed size or the input; the count comes from --frames, then --seconds, then
 * a default by input and output kind.
 */
#include "host/render/cli/RenderPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace render {
namespace {

// Frames when nothing bounds the render: one for a single image, all of a clip,
// and a few seconds of a still or the demo, which have no length of their own.
int64_t defaultFrames(const RenderOptions& o, const InputInfo& input, double soundSeconds,
                      const Rational& fps) {
    // A contact sheet gets about one second of frames: 29.97 fps rounds to 30.
    if (o.contactSheet) return std::max<int64_t>(1, std::llround(fps.value()));
    if (o.outputKind == OutputKind::Png) return 1;
    // -1 tells the renderer to run until the clip or sequence ends.
    if (input.kind == InputKind::Video || input.kind == InputKind::Sequence) return -1;
    const double seconds = soundSeconds > 0 ? soundSeconds : kStillSeconds;
    // A still or the demo lasts its soundtrack or 5 s: at 30 fps that is 150 frames.
    return std::max<int64_t>(1, std::llround(seconds * fps.value()));
}

} // namespace

int64_t leadInFrames(InputKind kind, const Rational& fps, bool sendsBeat) {
    if (kind == InputKind::Still)
        return std::max<int64_t>(kStillLeadInFrames,
                                 std::llround(kStillLeadInSeconds * fps.value()));
    return sendsBeat ? 1 : 0;
}

bool planRender(const RenderOptions& o, const InputInfo& input, double soundSeconds,
                RenderPlan& plan, std::string& error) {
    plan.fps = o.fps.valid() ? o.fps : input.fps.valid() ? input.fps : Rational{30, 1};
    if (plan.fps.value() < kMinimumFps) {
        char b[200];
        std::snprintf(b, sizeof b,
                      "frame rate %.3g is below %g: the plug-in clamps each frame step to 0.1 s, "
                      "so its clock would fall behind; give --fps %g or more",
                      plan.fps.value(), kMinimumFps, kMinimumFps);
        error = b;
        return false;
    }
    if (o.width > 0) {
        plan.width = o.width;
        plan.height = o.height;
    } else if (input.kind == InputKind::Demo) {
        plan.width = kDemoWidth;
        plan.height = kDemoHeight;
    } else {
        plan.width = input.width;
        plan.height = input.height;
    }
    // Only MP4 output needs even sides; 1281x720 is refused for video but allowed for PNG.
    if (o.outputKind == OutputKind::Video && (plan.width % 2 || plan.height % 2)) {
        error = "an MP4 (H.264, yuv420p) needs an even width and height, not " +
                std::to_string(plan.width) + "x" + std::to_string(plan.height) + "; give --size";
        return false;
    }
    // --frames takes precedence over --seconds; seconds round to at least one frame, so 0.01 s at
    // 30 fps gives 1.
    if (o.frames > 0)
        plan.frames = o.frames;
    else if (o.seconds > 0)
        plan.frames = std::max<int64_t>(1, std::llround(o.seconds * plan.fps.value()));
    else
        plan.frames = defaultFrames(o, input, soundSeconds, plan.fps);
    return true;
}

} // namespace render
