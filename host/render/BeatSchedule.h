#pragma once
// The tempo and bar phase a host sends before each frame of a render.
#include "host/render/Options.h"

#include <cstdint>

namespace render {

/// Seconds at which output frame `frame` is shown: frame / fps.
double frameTime(int64_t frame, const Rational& fps);

/// Position inside the 4-beat bar, in [0, 1), at the time of `frame`, with the
/// first downbeat `barOffset` seconds after the start.
float barPhaseAt(int64_t frame, const Rational& fps, double bpm, double barOffset);

/// The delta the plug-in's fixed frame clock is given, as text exact to the last bit.
std::string fixedDeltaText(const Rational& fps);

} // namespace render
