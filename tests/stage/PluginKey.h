#pragma once
// The person key of the built plug-in on an outlined picture: rendered through plugMain at the
// picture's own size (accent silhouette on black) and read back as a matte, then scored.
#include "stage/KeyScore.h"
#include "stage/StagePhoto.h"

#include <vector>

namespace stage {

/// Frames until the key is the whole frame's answer alone (what the key was before it
/// followed people), and until a full sweep of the widest picture, its read-back and a run of
/// everyone it found have been drawn (the sweep's tiles run between whole-frame runs while
/// nobody is followed: 18 tiles of the footballer's 1.6:1 frame take about 54 frames).
constexpr int kFramesBefore = 2, kFramesAfter = 90;

/// The plug-in's matte (row 0 at the top) after kFramesBefore and after kFramesAfter frames;
/// both empty when the plug-in could not run.
struct BeforeAfter {
    std::vector<float> before, after;
};
BeforeAfter pluginMattes(const Picture& p);

/// The matte scored against the case's outlines.
KeyScore scoreOn(const std::vector<float>& matte, const Picture& p, const StageCase& c);

} // namespace stage
