#pragma once
// Size, rate and length of a render, decided from the options and the input
// before anything is rendered.
#include "host/render/source/InputProbe.h"
#include "host/render/cli/Options.h"

#include <string>

namespace render {

constexpr int32_t kDemoWidth = 1280, kDemoHeight = 720;
constexpr double kStillSeconds = 5.0; // a still or the demo into a video or folder
constexpr double kMinimumFps = 10.0;  // below this the plug-in's 0.1 s step clamp slows time

struct RenderPlan {
    int32_t width = 0, height = 0;
    Rational fps;
    int64_t frames = -1; // -1: as many as the input has
};

/// A still's lead-in: the floor estimate eases in over time (3 s: to 1 - e^-24 of the way), and
/// the person key's tracker follows the people of a picture after some 50 to 65 frames (48 and
/// 62 on two of the stage photos), whatever the rate.
constexpr double kStillLeadInSeconds = 3.0;
constexpr int64_t kStillLeadInFrames = 90;

/// Frames the plug-in renders, unwritten, before the first written one: a still's lead-in, so
/// a still is written as the effect settles on it; else one frame when the render sends a beat,
/// since the plug-in follows the host's bar phase only once it has seen it move; else none.
int64_t leadInFrames(InputKind kind, const Rational& fps, bool sendsBeat);

/// Decides the plan; false with a message when the options cannot be honoured. A still or
/// the demo with a soundtrack from --audio (`soundSeconds` above 0) lasts as long as it.
bool planRender(const RenderOptions& options, const InputInfo& input, double soundSeconds,
                RenderPlan& plan, std::string& error);

} // namespace render
