#include "error_correction.h"

#include <cmath>

namespace {

float medianAt(const DistanceField& f, int i, int j) {
    return median3(f.at(i, j, 0), f.at(i, j, 1), f.at(i, j, 2));
}

// The median of a pixel must lie on the same side of the outline as the true distance.
bool hasWrongSide(const DistanceField& f, int i, int j) {
    return (medianAt(f, i, j) > 0) != (f.at(i, j, 3) > 0);
}

void flatten(DistanceField& f, int i, int j) {
    for (int c = 0; c < 3; ++c)
        f.at(i, j, c) = f.at(i, j, 3);
}

} // namespace

int correctErrors(DistanceField& field, const ErrorCorrectionSettings& /*settings*/) {
    std::vector<char> flagged(field.box.width * field.box.height, 0);
    for (int j = 0; j < field.box.height; ++j)
        for (int i = 0; i < field.box.width; ++i)
            flagged[j * field.box.width + i] = hasWrongSide(field, i, j);
    int changed = 0;
    for (int j = 0; j < field.box.height; ++j)
        for (int i = 0; i < field.box.width; ++i)
            if (flagged[j * field.box.width + i]) {
                flatten(field, i, j);
                ++changed;
            }
    return changed;
}
