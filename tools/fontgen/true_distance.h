#pragma once
// Exact signed distance from any point to a shape's outline, used to judge the field.
#include "shape.h"

#include <vector>

/// Signed distance to the outline of a fixed shape: positive inside (non-zero winding).
class TrueDistance {
  public:
    /// Prepares the boundary `shape` and the drawn outline `filled` (whose non-zero winding
    /// gives the sign); both must outlive this object.
    TrueDistance(const Shape& shape, const Shape& filled);
    /// Signed distance in em from p to the nearest point of any edge.
    double at(Vec2 p) const;

  private:
    const Shape& filled_;
    std::vector<std::pair<const Edge*, Bounds>> edges_;
};
