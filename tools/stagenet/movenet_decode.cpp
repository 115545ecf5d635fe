/*
 * Decodes MoveNet's six output heads into poses in input fractions. peaks keeps the centre scores
 * that are local maxima, and decode takes up to kMaxPeople of them, strongest first. candidate
 * turns each one into a box and regressed keypoints in cell units. For every keypoint, the whole
 * heatmap is searched for the cell with the strongest pull, weighted by distance and limited to
 * the box. The pose score averages centre × keypoint score over keypoints above
 * kKeypointThreshold.
 */
#include "movenet_decode.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace movenet {
namespace {

// Cells become input fractions as cell × 4 / input side. For example, cell 32 of a 256 input gives
// 0.5.
constexpr int kStride = 4;
constexpr int kPeakWindow = 5; ///< max-pool size of the peak test
// A cell counts as a peak when it lies within this tolerance of its neighbourhood maximum, so
// neighbouring cells with equal values are both kept.
constexpr double kPeakTolerance = 1.0132789611816406e-06;

/// Centre scores where a cell is the maximum of its 5×5 neighbourhood, zero elsewhere.
std::vector<double> peaks(const refnet::Tensor& c) {
    const int h = c.shape.h, w = c.shape.w, r = kPeakWindow / 2;
    std::vector<double> out(size_t(h) * size_t(w), 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double m = c.at(y, x, 0);
            for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
                    m = std::max(m, c.at(yy, xx, 0));
            // Non-peaks become zero. If there are fewer than six peaks, zero cells still fill the
            // remaining candidates, so decode returns min(H·W, 6) poses.
            if (std::abs(c.at(y, x, 0) - m) < kPeakTolerance)
                out[size_t(y) * size_t(w) + size_t(x)] = c.at(y, x, 0);
        }
    return out;
}

struct Candidate {
    int y = 0, x = 0;
    double centre = 0;
    double box[4] = {0, 0, 0, 0}; ///< ymin, xmin, ymax, xmax in cells
    double ry[kKeypoints] = {}, rx[kKeypoints] = {};
};

Candidate candidate(const Heads& hd, size_t index, double centre) {
    const int w = hd.centre.shape.w, h = hd.centre.shape.h;
    Candidate c;
    c.y = int(index / size_t(w));
    c.x = int(index % size_t(w));
    c.centre = centre;
    // For example, cell (10, 20) with offset (0.5, 0.3) and scale (8, 4) gives rows 6.5–14.5 and
    // columns 18.3–22.3. A negative scale is clamped to zero.
    const double cy = c.y + hd.boxOffset.at(c.y, c.x, 0), cx = c.x + hd.boxOffset.at(c.y, c.x, 1);
    const double bh = std::max(0.0, hd.boxScale.at(c.y, c.x, 0));
    const double bw = std::max(0.0, hd.boxScale.at(c.y, c.x, 1));
    c.box[0] = std::clamp(cy - bh / 2, 0.0, double(h));
    c.box[1] = std::clamp(cx - bw / 2, 0.0, double(w));
    c.box[2] = std::clamp(cy + bh / 2, 0.0, double(h));
    c.box[3] = std::clamp(cx + bw / 2, 0.0, double(w));
    for (int k = 0; k < kKeypoints; ++k) {
        // Regressed keypoints are offsets from the candidate's own cell.
        c.ry[k] = c.y + hd.regress.at(c.y, c.x, 2 * k);
        c.rx[k] = c.x + hd.regress.at(c.y, c.x, 2 * k + 1);
    }
    return c;
}

/// Keypoint k's heatmap at a cell, weighted by its distance to the candidate's regressed
/// keypoint and cut to the candidate's box.
double pulled(const Heads& hd, const Candidate& c, int k, int y, int x, double spread) {
    // The box is half-open. A zero-size box excludes every cell, so that candidate pulls nothing
    // anywhere.
    if (y < c.box[0] || y >= c.box[2] || x < c.box[1] || x >= c.box[3]) return 0.0;
    const double d2 = (y - c.ry[k]) * (y - c.ry[k]) + (x - c.rx[k]) * (x - c.rx[k]);
    // For a 48-cell map, spread = 14.40234375, so a cell 3 away is weighted exp(−9 / 14.4) ≈ 0.54.
    return hd.heatmap.at(y, x, k) * std::exp(-d2 / spread);
}

} // namespace

std::vector<Pose> decode(const Heads& hd, int inputH, int inputW) {
    const int h = hd.centre.shape.h, w = hd.centre.shape.w;
    const std::vector<double> peak = peaks(hd.centre);
    std::vector<size_t> order(peak.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const size_t n = std::min(order.size(), size_t(kMaxPeople));
    // Only the first n positions are sorted. Ties go to the lower row-major index, which makes the
    // order deterministic.
    std::partial_sort(
        order.begin(), order.begin() + std::ptrdiff_t(n), order.end(),
        [&](size_t a, size_t b) { return peak[a] > peak[b] || (peak[a] == peak[b] && a < b); });
    std::vector<Candidate> cands;
    for (size_t i = 0; i < n; ++i)
        cands.push_back(candidate(hd, order[i], peak[order[i]]));

    const double spread = std::min(h, w) * kSpread;
    const double sy = double(kStride) / inputH, sx = double(kStride) / inputW;
    std::vector<Pose> poses;
    for (const Candidate& c : cands) {
        Pose p;
        p.ymin = std::clamp(c.box[0] * sy, 0.0, 1.0);
        p.xmin = std::clamp(c.box[1] * sx, 0.0, 1.0);
        p.ymax = std::clamp(c.box[2] * sy, 0.0, 1.0);
        p.xmax = std::clamp(c.box[3] * sx, 0.0, 1.0);
        double sum = 0;
        int confident = 0;
        for (int k = 0; k < kKeypoints; ++k) {
            int by = 0, bx = 0;
            // Starting below zero means some cell is always chosen. When every pull is zero, cell
            // (0, 0) wins because later equal values do not replace it.
            double best = -1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double v = pulled(hd, c, k, y, x, spread);
                    if (v > best) best = v, by = y, bx = x;
                }
            // The graph scores the chosen cell by the strongest candidate's pull there.
            double score = 0;
            // The score is the maximum pull at that cell over all candidates, including this one.
            for (const Candidate& other : cands)
                score = std::max(score, pulled(hd, other, k, by, bx, spread));
            // The chosen cell plus its sub-cell offset is scaled to input fractions, without
            // clamping.
            p.keypoints[size_t(k)] = {(by + hd.kptOffset.at(by, bx, 2 * k)) * sy,
                                      (bx + hd.kptOffset.at(by, bx, 2 * k + 1)) * sx, score};
            // Only scores strictly above the threshold count towards the pose score.
            if (score > kKeypointThreshold) sum += c.centre * score, ++confident;
        }
        // With no confident keypoints, the sum stays zero and the divisor becomes 1, giving a
        // score of 0.
        p.score = sum / std::max(confident, 1);
        poses.push_back(p);
    }
    return poses;
}

} // namespace movenet
