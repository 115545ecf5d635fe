#pragma once
// The CPU side of MediaPipe's person detector (pose_detection, 224×224 input): its 2,254
// anchors, the decoding of the heads' raw numbers into scored detections, and weighted
// non-maximum suppression. Facts from the model's published pipeline: strides 8, 16, 32
// (two anchors a cell at 8 and 16, six at 32), fixed anchor size, coordinates scaled by 224,
// x before y, four keypoints of which the first is the hip centre and the second a point on
// the circle around the whole body. No GL; a few thousand numbers.
#include "stage/StageCases.h"

#include <vector>

namespace stage {

/// Anchor centre in fractions of the detector's input square.
struct Anchor {
    double x = 0, y = 0;
};

/// Anchors in the heads' order: stride 8 (28×28, 2 a cell), 16 (14×14, 2), 32 (7×7, 6);
/// within a stride row by row, cell by cell.
std::vector<Anchor> poseAnchors();

/// Numbers per anchor in the regressor: face box (x, y, w, h) then four keypoints (x, y).
constexpr int kPoseValues = 12;

struct PoseDetection {
    double score = 0;
    double x = 0, y = 0, w = 0, h = 0; ///< face box centre and size, input fractions
    Point keypoints[4];                ///< hip centre, body circle point, …; input fractions
    /// The body's centre and the radius of the circle around it.
    Point centre() const { return keypoints[0]; }
    double radius() const;
};

/// Detections scoring at least `minScore` (logistic of the clipped logit).
std::vector<PoseDetection> decodePoses(const std::vector<double>& logits,
                                       const std::vector<double>& regressors,
                                       const std::vector<Anchor>& anchors, double minScore = 0.5);

/// IoU of two face boxes.
double faceIou(const PoseDetection& a, const PoseDetection& b);

/// Weighted non-maximum suppression: the best detection absorbs every other whose face box
/// overlaps it by more than `iou`, its coordinates the score-weighted mean of the group.
std::vector<PoseDetection> suppressPoses(std::vector<PoseDetection> all, double iou = 0.3);

} // namespace stage
