#include "error_correction.h"

#include <algorithm>
#include <cmath>

namespace {

float medianAt(const DistanceField& f, int i, int j) {
    return median3(f.at(i, j, 0), f.at(i, j, 1), f.at(i, j, 2));
}

void flatten(DistanceField& f, int i, int j) {
    for (int c = 0; c < 3; ++c)
        f.at(i, j, c) = f.at(i, j, 3);
}

bool isFlat(const DistanceField& f, int i, int j) {
    return f.at(i, j, 0) == f.at(i, j, 3) && f.at(i, j, 1) == f.at(i, j, 3) &&
           f.at(i, j, 2) == f.at(i, j, 3);
}

constexpr int kFarWeight = 25; // a wrong sample far from the outline counts this many times

// A cell is the square between the centres of pixels (i, j) and (i + 1, j + 1).
struct Cell {
    int i, j;
    const std::vector<float>* exact; // exact distance in pixels at each sample point
};

class Judge {
  public:
    Judge(DistanceField& field, ExactSamples& exact, const ErrorCorrectionSettings& s)
        : f_(field), exact_(exact), s_(s) {}

    // Cells whose interpolation can reach the outline, each with its exact distances.
    void collectCells() {
        int w = f_.box.width, h = f_.box.height;
        cellIndex_.assign(w * h, -1);
        for (int j = 0; j + 1 < h; ++j)
            for (int i = 0; i + 1 < w; ++i)
                if (isRelevant(i, j)) {
                    cellIndex_[j * w + i] = static_cast<int>(cells_.size());
                    cells_.push_back({i, j, &exact_.cell(i, j)});
                }
    }

    // Nudges the pixels around cells that still have errors; returns how many changed.
    int refine() {
        std::vector<char> touched(f_.values.size() / 4, 0);
        for (int pass = 0; pass < 2; ++pass)
            for (const Cell& c : cells_) {
                if (cellErrors(c) == 0) continue;
                for (int k = 0; k < 4; ++k) {
                    int i = c.i + k % 2, j = c.j + k / 2;
                    if (isJudged(i, j) && nudgePixel(i, j)) touched[j * f_.box.width + i] = 1;
                }
            }
        return static_cast<int>(std::count(touched.begin(), touched.end(), 1));
    }

    // Weighted errors of all cells.
    int totalErrors() const {
        int total = 0;
        for (const Cell& c : cells_)
            total += cellErrors(c);
        return total;
    }

    // Pixels whose colour channels are replaced, in order, to lower the error count.
    int correct() {
        int changed = 0;
        for (int pass = 0; pass < 4; ++pass) {
            int before = changed;
            for (const Cell& c : cells_) {
                if (cellErrors(c) == 0) continue;
                changed += fixCell(c);
            }
            if (changed == before) break;
        }
        return changed;
    }

  private:
    DistanceField& f_;
    ExactSamples& exact_;
    const ErrorCorrectionSettings& s_;
    std::vector<Cell> cells_;
    std::vector<int> cellIndex_;

    bool isRelevant(int i, int j) const {
        for (int dj = 0; dj < 2; ++dj)
            for (int di = 0; di < 2; ++di) {
                if (std::fabs(f_.at(i + di, j + dj, 3)) < 2) return true;
                if (!isFlat(f_, i + di, j + dj)) return true;
            }
        return false;
    }

    // Score of a cell's sample points whose redrawn coverage is off from the exact one by
    // more than the tolerance: a weighted count, or with `smooth` the weighted squared excess
    // (which also tells a smaller miss from a larger one).
    double cellScore(const Cell& c, bool smooth) const {
        int n = s_.samples;
        double total = 0;
        for (int k = 0; k < n * n; ++k) {
            double u = (k % n + 0.5) / n, v = (k / n + 0.5) / n;
            double ch[4];
            for (int q = 0; q < 4; ++q)
                ch[q] = (1 - v) * ((1 - u) * f_.at(c.i, c.j, q) + u * f_.at(c.i + 1, c.j, q)) +
                        v * ((1 - u) * f_.at(c.i, c.j + 1, q) + u * f_.at(c.i + 1, c.j + 1, q));
            double m = median3(ch[0], ch[1], ch[2]);
            double worst = 0;
            for (double scale : s_.scales) {
                double d = std::fabs(m - ch[3]) > std::max(1.0, 1.0 / scale) ? ch[3] : m;
                double drawn = std::clamp(d * scale + 0.5, 0.0, 1.0);
                double wanted = std::clamp((*c.exact)[k] * scale + 0.5, 0.0, 1.0);
                double excess = std::fabs(drawn - wanted) - s_.tolerance;
                if (excess <= 0) continue;
                // Wrong ink away from the outline is a defect; near it, a blemish.
                double weight = std::fabs((*c.exact)[k]) * scale > 1.5 ? kFarWeight : 1;
                worst = std::max(worst, smooth ? weight * excess * excess : weight);
            }
            total += worst;
        }
        return total;
    }

    int cellErrors(const Cell& c) const { return static_cast<int>(cellScore(c, false)); }

    const Cell* cellAt(int ci, int cj) const {
        if (ci < 0 || cj < 0 || ci + 1 >= f_.box.width || cj + 1 >= f_.box.height) return nullptr;
        int index = cellIndex_[cj * f_.box.width + ci];
        return index >= 0 ? &cells_[index] : nullptr;
    }

    // Score of the up to four cells that share pixel (i, j).
    double scoreAround(int i, int j, bool smooth) const {
        double total = 0;
        for (int dj = -1; dj <= 0; ++dj)
            for (int di = -1; di <= 0; ++di)
                if (const Cell* c = cellAt(i + di, j + dj)) total += cellScore(*c, smooth);
        return total;
    }

    int errorsAround(int i, int j) const { return static_cast<int>(scoreAround(i, j, false)); }

    // True when every cell that pixel (i, j) touches is judged, so changing it is safe.
    bool isJudged(int i, int j) const {
        for (int dj = -1; dj <= 0; ++dj)
            for (int di = -1; di <= 0; ++di) {
                int ci = i + di, cj = j + dj;
                bool inside = ci >= 0 && cj >= 0 && ci + 1 < f_.box.width && cj + 1 < f_.box.height;
                if (inside && !cellAt(ci, cj)) return false;
            }
        return true;
    }

    // Steps the colour channels of pixel (i, j) one stored level at a time while that lowers
    // the squared error of the cells around it; returns whether anything changed.
    bool nudgePixel(int i, int j) {
        const float level = static_cast<float>(s_.range / 255);
        const float limit = static_cast<float>(s_.range / 2);
        double current = scoreAround(i, j, true);
        bool changed = false;
        for (int step = 0; step < 16 && current > 0; ++step) {
            int bestMove = -1;
            double best = current;
            float saved[3] = {f_.at(i, j, 0), f_.at(i, j, 1), f_.at(i, j, 2)};
            // Moves: each channel up or down, or all three together.
            for (int move = 0; move < 8; ++move) {
                float delta = (move % 2 == 0 ? 1.0f : -1.0f) * level;
                for (int q = 0; q < 3; ++q)
                    if (move / 2 == q || move / 2 == 3)
                        f_.at(i, j, q) = std::clamp(saved[q] + delta, -limit, limit);
                double score = scoreAround(i, j, true);
                if (score < best - 1e-12) {
                    best = score;
                    bestMove = move;
                }
                for (int q = 0; q < 3; ++q)
                    f_.at(i, j, q) = saved[q];
            }
            if (bestMove < 0) break;
            float delta = (bestMove % 2 == 0 ? 1.0f : -1.0f) * level;
            for (int q = 0; q < 3; ++q)
                if (bestMove / 2 == q || bestMove / 2 == 3)
                    f_.at(i, j, q) = std::clamp(saved[q] + delta, -limit, limit);
            current = best;
            changed = true;
        }
        return changed;
    }

    // Flattens the corner pixel of `c` that removes the most errors nearby, if any does.
    int fixCell(const Cell& c) {
        int bestGain = 0, bestI = -1, bestJ = -1;
        for (int k = 0; k < 4; ++k) {
            int i = c.i + k % 2, j = c.j + k / 2;
            if (isFlat(f_, i, j)) continue;
            float saved[3] = {f_.at(i, j, 0), f_.at(i, j, 1), f_.at(i, j, 2)};
            int before = errorsAround(i, j);
            flatten(f_, i, j);
            int gain = before - errorsAround(i, j);
            for (int q = 0; q < 3; ++q)
                f_.at(i, j, q) = saved[q];
            if (gain > bestGain) {
                bestGain = gain;
                bestI = i;
                bestJ = j;
            }
        }
        if (bestI < 0) return 0;
        flatten(f_, bestI, bestJ);
        return 1;
    }
};

} // namespace

void quantize(DistanceField& field, double range) {
    for (float& v : field.values) {
        double byte = std::clamp(std::floor((0.5 + v / range) * 255 + 0.5), 0.0, 255.0);
        v = static_cast<float>((byte / 255 - 0.5) * range);
    }
}

ExactSamples::ExactSamples(const TrueDistance& exact, const PixelBox& box,
                           const ErrorCorrectionSettings& s)
    : exact_(exact), box_(box), pixelsPerEm_(s.pixelsPerEm), samples_(s.samples),
      cells_(static_cast<size_t>(box.width) * box.height) {}

const std::vector<float>& ExactSamples::cell(int i, int j) {
    std::vector<float>& c = cells_[static_cast<size_t>(j) * box_.width + i];
    if (!c.empty()) return c;
    int n = samples_;
    for (int k = 0; k < n * n; ++k) {
        double u = (k % n + 0.5) / n, v = (k / n + 0.5) / n;
        Vec2 p{(box_.left + i + 0.5 + u) / pixelsPerEm_,
               (box_.bottom + j + 0.5 + v) / pixelsPerEm_};
        c.push_back(static_cast<float>(exact_.at(p) * pixelsPerEm_));
    }
    return c;
}

CorrectionResult correctErrors(DistanceField& field, ExactSamples& exact,
                               const ErrorCorrectionSettings& settings) {
    int changed = 0;
    // A pixel's own median must lie on the same side of the outline as its true distance.
    for (int j = 0; j < field.box.height; ++j)
        for (int i = 0; i < field.box.width; ++i)
            if ((medianAt(field, i, j) > 0) != (field.at(i, j, 3) > 0)) {
                flatten(field, i, j);
                ++changed;
            }
    Judge judge(field, exact, settings);
    judge.collectCells();
    CorrectionResult result;
    result.changedPixels = changed + judge.correct();
    result.changedPixels += judge.refine();
    result.remainingErrors = judge.totalErrors();
    return result;
}
