// MoveNet's decoding on heads made here (16×16 cells for a 64×64 input): the strongest centre
// peaks in order, a neighbour of a peak suppressed, boxes from offset and size (clamped to the
// input), a keypoint pulled to the regressed position rather than a stronger one outside the
// box, and the pose score from the centre and its confident keypoints.
#include "movenet_decode.h"

#include <gtest/gtest.h>

namespace {

constexpr int kCells = 16, kInput = 64;

movenet::Heads emptyHeads() {
    movenet::Heads h;
    h.centre = refnet::zeros({kCells, kCells, 1});
    for (double& v : h.centre.v)
        v = 0.01;
    h.boxScale = refnet::zeros({kCells, kCells, 2});
    h.boxOffset = refnet::zeros({kCells, kCells, 2});
    h.heatmap = refnet::zeros({kCells, kCells, movenet::kKeypoints});
    h.regress = refnet::zeros({kCells, kCells, 2 * movenet::kKeypoints});
    h.kptOffset = refnet::zeros({kCells, kCells, 2 * movenet::kKeypoints});
    return h;
}

TEST(MovenetDecode, PeaksBoxesAndKeypointsAsTheGraphDecodesThem) {
    movenet::Heads h = emptyHeads();
    h.centre.at(5, 7, 0) = 0.9;
    h.centre.at(5, 8, 0) = 0.8; // beside the first peak: not a person of its own
    h.centre.at(12, 3, 0) = 0.6;
    h.boxOffset.at(5, 7, 0) = 0.5, h.boxOffset.at(5, 7, 1) = 0.25;
    h.boxScale.at(5, 7, 0) = 8, h.boxScale.at(5, 7, 1) = 4;
    h.boxScale.at(12, 3, 0) = 20, h.boxScale.at(12, 3, 1) = 20; // runs past the input
    h.regress.at(5, 7, 0) = -3;                                 // nose 3 cells above the centre
    h.heatmap.at(2, 7, 0) = 0.8;
    h.heatmap.at(14, 14, 0) = 0.95; // stronger, but outside both boxes
    h.kptOffset.at(2, 7, 0) = 0.25, h.kptOffset.at(2, 7, 1) = -0.5;

    const std::vector<movenet::Pose> poses = movenet::decode(h, kInput, kInput);
    ASSERT_EQ(poses.size(), size_t(movenet::kMaxPeople));
    const double cell = 4.0 / kInput;

    const movenet::Pose& first = poses[0];
    EXPECT_DOUBLE_EQ(first.ymin, 1.5 * cell);
    EXPECT_DOUBLE_EQ(first.xmin, 5.25 * cell);
    EXPECT_DOUBLE_EQ(first.ymax, 9.5 * cell);
    EXPECT_DOUBLE_EQ(first.xmax, 9.25 * cell);
    EXPECT_DOUBLE_EQ(first.keypoints[0].y, 2.25 * cell);
    EXPECT_DOUBLE_EQ(first.keypoints[0].x, 6.5 * cell);
    EXPECT_DOUBLE_EQ(first.keypoints[0].score, 0.8);
    EXPECT_DOUBLE_EQ(first.score, 0.9 * 0.8); // one confident keypoint

    const movenet::Pose& second = poses[1];
    EXPECT_DOUBLE_EQ(second.ymin, 2 * cell);
    EXPECT_DOUBLE_EQ(second.xmin, 0.0);
    EXPECT_DOUBLE_EQ(second.ymax, 1.0);
    EXPECT_DOUBLE_EQ(second.xmax, 13 * cell);
    // Its nose search lands on the first person's nose, scored by the first person's pull.
    EXPECT_DOUBLE_EQ(second.keypoints[0].score, 0.8);
    EXPECT_DOUBLE_EQ(second.score, 0.6 * 0.8);

    for (size_t i = 2; i < poses.size(); ++i) {
        EXPECT_LT(poses[i].score, 0.01) << i;
        EXPECT_FALSE(poses[i].ymin == 5 * cell && poses[i].xmin == 8 * cell) << i;
    }
}

TEST(MovenetDecode, NoConfidentKeypointMeansAZeroScore) {
    movenet::Heads h = emptyHeads();
    h.centre.at(8, 8, 0) = 0.95;
    h.boxScale.at(8, 8, 0) = h.boxScale.at(8, 8, 1) = 4;
    h.heatmap.at(8, 8, 3) = movenet::kKeypointThreshold; // at the threshold, not above
    const std::vector<movenet::Pose> poses = movenet::decode(h, kInput, kInput);
    EXPECT_EQ(poses[0].score, 0.0);
    EXPECT_EQ(poses[0].keypoints[3].score, movenet::kKeypointThreshold);
}

} // namespace
