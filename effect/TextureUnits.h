#pragma once
// Texture units of the effect's passes. Each pass binds every texture it samples at its
// unit before drawing.
#include <cstdint>

namespace blazonet::unit {
constexpr int32_t kInput = 0;            // the host's picture
constexpr int32_t kFloorEstimate = 1;    // 1x1 floor estimate (shadow)
constexpr int32_t kPersonMatte = 2;      // the person key's matte
constexpr int32_t kFloorColumns = 0;     // floor columns target (floor estimate pass)
constexpr int32_t kPreviousEstimate = 1; // the estimate of the frame before (same pass)
constexpr int32_t kAtlas = 0;            // the word's glyph atlas (word pass)
} // namespace blazonet::unit
