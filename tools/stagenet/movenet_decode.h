#pragma once
// MoveNet MultiPose's CenterNet-style heads turned into people, as the model's own graph does
// it after the net (the part of the graph the converter leaves out): centre peaks, the six
// strongest, a box from each peak's offset and size, keypoints pulled towards the positions
// the peak regresses, and a pose score from the centre and its confident keypoints.
#include "nn/ReferenceNet.h"

#include <array>
#include <vector>

namespace movenet {

/// The six heads at the output stride (4), each H×W×channels.
struct Heads {
    refnet::Tensor centre;    ///< 1: person centre, after the logistic
    refnet::Tensor boxScale;  ///< 2: box height, width (cells)
    refnet::Tensor boxOffset; ///< 2: centre's sub-cell offset (y, x)
    refnet::Tensor heatmap;   ///< 17: keypoint heatmaps, after the logistic
    refnet::Tensor regress;   ///< 34: keypoints relative to the centre cell (y, x pairs)
    refnet::Tensor kptOffset; ///< 34: keypoints' sub-cell offsets (y, x pairs)
};

constexpr int kKeypoints = 17;
constexpr int kMaxPeople = 6;
/// The graph's constants: keypoints above this count towards the pose score.
constexpr double kKeypointThreshold = 0.126953125;
/// Keypoint search falls off as exp(−d² / (min(H, W) · kSpread)), d in cells.
constexpr double kSpread = 0.300048828125;

struct Keypoint {
    double y = 0, x = 0, score = 0; ///< y, x as fractions of the input's height and width
};

struct Pose {
    double score = 0;
    double ymin = 0, xmin = 0, ymax = 0, xmax = 0; ///< fractions of the input, clamped to [0, 1]
    std::array<Keypoint, kKeypoints> keypoints;
};

/// The six candidates, strongest centre first (callers keep those scoring at least a
/// threshold; TF.js's MoveNet keeps 0.25 and up by default). inputH, inputW: the net's input.
std::vector<Pose> decode(const Heads& heads, int inputH, int inputW);

} // namespace movenet
