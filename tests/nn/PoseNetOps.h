#pragma once
// Operators MediaPipe's pose nets need beyond the selfie nets: an explicit zero border before
// VALID convolutions and ReLU6 (fused into convolutions and adds in the source graph, kept as
// its own operator here) for the landmark nets' body mask; depth-to-space for the person
// detector's feature pyramid. The converter
// and the double-precision reference know them; they take the next free codes of OpKind and
// join the enum when the GL runner runs them. Until then the model reader refuses a file
// that holds them (its kind check stops at format::kKindCount).
#include "fx/nn/NetModel.h"

namespace fx::nn {

/// Zero border of (out.h − in.h) / 2 on every side (the same in both axes); no weights.
constexpr OpKind kOpPad = static_cast<OpKind>(10);
/// min(max(x, 0), 6).
constexpr OpKind kOpRelu6 = static_cast<OpKind>(11);
/// Blocks of b × b pixels from the channels, b = out.h / in.h (TFLite's DEPTH_TO_SPACE):
/// out[y][x][c] = in[y / b][x / b][((y % b) · b + x % b) · out.c + c].
constexpr OpKind kOpDepthToSpace = static_cast<OpKind>(12);

} // namespace fx::nn
