/*
 * Builds the detector's anchor grid, turns the heads' raw per-anchor numbers into scored
 * detections, and merges overlapping detections into one each. The three steps form a chain:
 * poseAnchors fixes the order, decodePoses reads logits and regressors in that same order, and
 * suppressPoses groups its output using faceIou. All coordinates leave decoding as fractions of
 * the 224-pixel input square.
 */
#include "stage/PoseDetector.h"

#include <algorithm>
#include <cmath>

namespace stage {

std::vector<Anchor> poseAnchors() {
    struct Level {
        int cells, perCell;
    };
    std::vector<Anchor> anchors;
    // Each cell repeats its centre perCell times, so the count is 28·28·2 + 14·14·2 + 7·7·6 = 1568
    // + 392 + 294 = 2254, one per head output.
    for (const Level& l : {Level{28, 2}, Level{14, 2}, Level{7, 6}})
        for (int y = 0; y < l.cells; ++y)
            for (int x = 0; x < l.cells; ++x)
                for (int k = 0; k < l.perCell; ++k)
                    anchors.push_back({(x + 0.5) / l.cells, (y + 0.5) / l.cells});
    return anchors;
}

double PoseDetection::radius() const {
    return std::hypot(keypoints[1].x - keypoints[0].x, keypoints[1].y - keypoints[0].y);
}

std::vector<PoseDetection> decodePoses(const std::vector<double>& logits,
                                       const std::vector<double>& regressors,
                                       const std::vector<Anchor>& anchors, double minScore) {
    constexpr double kScale = 224.0, kClip = 100.0;
    std::vector<PoseDetection> out;
    for (size_t i = 0; i < anchors.size() && i < logits.size(); ++i) {
        // Clipping the logit to ±100 keeps exp finite before the logistic. For example, a logit of
        // 0 scores 0.5 and just passes the default minScore.
        const double score = 1.0 / (1.0 + std::exp(-std::clamp(logits[i], -kClip, kClip)));
        if (score < minScore) continue;
        // The regressor holds kPoseValues numbers per anchor, in anchor order, so anchor i starts
        // at i·12.
        const double* r = &regressors[i * kPoseValues];
        PoseDetection d;
        d.score = score;
        // Offsets are in input pixels and are divided by 224 to become fractions. For example,
        // r[0] = 22.4 at an anchor with x 0.5 gives a centre at 0.6.
        d.x = r[0] / kScale + anchors[i].x;
        d.y = r[1] / kScale + anchors[i].y;
        d.w = r[2] / kScale;
        d.h = r[3] / kScale;
        for (int k = 0; k < 4; ++k)
            d.keypoints[k] = {r[4 + 2 * k] / kScale + anchors[i].x,
                              r[5 + 2 * k] / kScale + anchors[i].y};
        out.push_back(d);
    }
    return out;
}

double faceIou(const PoseDetection& a, const PoseDetection& b) {
    const double ix =
        std::min(a.x + a.w / 2, b.x + b.w / 2) - std::max(a.x - a.w / 2, b.x - b.w / 2);
    const double iy =
        std::min(a.y + a.h / 2, b.y + b.h / 2) - std::max(a.y - a.h / 2, b.y - b.h / 2);
    // Boxes are centre and size, so the edges are centre ± half size. Disjoint or merely touching
    // boxes give 0.
    if (ix <= 0 || iy <= 0) return 0.0;
    const double both = ix * iy;
    // The union is both areas less the shared part counted twice.
    return both / (a.w * a.h + b.w * b.h - both);
}

std::vector<PoseDetection> suppressPoses(std::vector<PoseDetection> all, double iou) {
    // Sorting by score descending makes each group's leader its best detection.
    std::sort(all.begin(), all.end(),
              [](const PoseDetection& a, const PoseDetection& b) { return a.score > b.score; });
    std::vector<PoseDetection> kept;
    std::vector<bool> used(all.size(), false);
    for (size_t i = 0; i < all.size(); ++i) {
        if (used[i]) continue;
        PoseDetection sum{};
        double weight = 0;
        for (size_t j = i; j < all.size(); ++j) {
            // A detection joins the group when its IoU with the leader (not with the running mean)
            // exceeds iou. The leader always joins itself, so weight is at least its own score.
            if (used[j] || (j != i && faceIou(all[i], all[j]) <= iou)) continue;
            used[j] = true;
            const double s = all[j].score;
            weight += s;
            sum.x += s * all[j].x;
            sum.y += s * all[j].y;
            sum.w += s * all[j].w;
            sum.h += s * all[j].h;
            for (int k = 0; k < 4; ++k)
                sum.keypoints[k] = {sum.keypoints[k].x + s * all[j].keypoints[k].x,
                                    sum.keypoints[k].y + s * all[j].keypoints[k].y};
        }
        // The leader keeps its score, while the box and keypoints become score-weighted means. For
        // example, x at 0.40 (score 0.9) and 0.50 (score 0.6) gives (0.36 + 0.30) / 1.5 = 0.44.
        PoseDetection d = all[i];
        d.x = sum.x / weight;
        d.y = sum.y / weight;
        d.w = sum.w / weight;
        d.h = sum.h / weight;
        for (int k = 0; k < 4; ++k)
            d.keypoints[k] = {sum.keypoints[k].x / weight, sum.keypoints[k].y / weight};
        kept.push_back(d);
    }
    return kept;
}

} // namespace stage
