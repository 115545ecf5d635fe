#include "error_correction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
    std::vector<float> exact; // exact distance in pixels at each sample point
};

class Judge {
  public:
    Judge(DistanceField& field, const TrueDistance& exact, const ErrorCorrectionSettings& s)
        : f_(field), exact_(exact), s_(s) {}

    // Cells whose interpolation can reach the outline, each with its exact distances.
    void collectCells() {
        int w = f_.box.width, h = f_.box.height;
        cellIndex_.assign(w * h, -1);
        for (int j = 0; j + 1 < h; ++j)
            for (int i = 0; i + 1 < w; ++i)
                if (isRelevant(i, j)) {
                    cellIndex_[j * w + i] = static_cast<int>(cells_.size());
                    cells_.push_back(sampleCell(i, j));
                }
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
    const TrueDistance& exact_;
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

    Vec2 samplePoint(int i, int j, int k) const {
        int n = s_.samples;
        double u = (k % n + 0.5) / n, v = (k / n + 0.5) / n;
        Vec2 centre = f_.center(i, j, s_.pixelsPerEm);
        return {centre.x + u / s_.pixelsPerEm, centre.y + v / s_.pixelsPerEm};
    }

    Cell sampleCell(int i, int j) const {
        Cell c{i, j, {}};
        int n = s_.samples;
        for (int k = 0; k < n * n; ++k)
            c.exact.push_back(static_cast<float>(exact_.at(samplePoint(i, j, k)) * s_.pixelsPerEm));
        return c;
    }

    // Weighted count of a cell's sample points whose redrawn coverage is off from the exact one.
    int cellErrors(const Cell& c) const {
        int n = s_.samples, total = 0;
        for (int k = 0; k < n * n; ++k) {
            int errors = 0;
            double u = (k % n + 0.5) / n, v = (k / n + 0.5) / n;
            double ch[4];
            for (int q = 0; q < 4; ++q)
                ch[q] = (1 - v) * ((1 - u) * f_.at(c.i, c.j, q) + u * f_.at(c.i + 1, c.j, q)) +
                        v * ((1 - u) * f_.at(c.i, c.j + 1, q) + u * f_.at(c.i + 1, c.j + 1, q));
            double m = median3(ch[0], ch[1], ch[2]);
            for (double scale : s_.scales) {
                double d = std::fabs(m - ch[3]) > std::max(1.0, 1.0 / scale) ? ch[3] : m;
                double drawn = std::clamp(d * scale + 0.5, 0.0, 1.0);
                double wanted = std::clamp(c.exact[k] * scale + 0.5, 0.0, 1.0);
                if (std::fabs(drawn - wanted) > s_.tolerance) {
                    // Wrong ink away from the outline is a defect; near it, a blemish.
                    bool far = std::fabs(c.exact[k]) * scale > 1.5;
                    errors = std::max(errors, far ? kFarWeight : 1);
                }
            }
            total += errors;
        }
        return total;
    }

    // Errors of the up to four cells that share pixel (i, j).
    int errorsAround(int i, int j) const {
        int total = 0;
        for (int dj = -1; dj <= 0; ++dj)
            for (int di = -1; di <= 0; ++di) {
                int ci = i + di, cj = j + dj;
                if (ci < 0 || cj < 0 || ci + 1 >= f_.box.width || cj + 1 >= f_.box.height) continue;
                int index = cellIndex_[cj * f_.box.width + ci];
                if (index >= 0) total += cellErrors(cells_[index]);
            }
        return total;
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

int correctErrors(DistanceField& field, const TrueDistance& exact,
                  const ErrorCorrectionSettings& settings) {
    int changed = 0;
    // A pixel's own median must lie on the same side of the outline as its true distance.
    for (int j = 0; j < field.box.height; ++j)
        for (int i = 0; i < field.box.width; ++i)
            if ((medianAt(field, i, j) > 0) != (field.at(i, j, 3) > 0)) {
                flatten(field, i, j);
                ++changed;
            }
    if (std::getenv("FG_NOJUDGE")) return changed;
    Judge judge(field, exact, settings);
    judge.collectCells();
    return changed + judge.correct();
}
