#pragma once
// PNG files for the host tools: RGBA8 images, bottom row first in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

/// Writes bottom-up RGBA8 rows as a PNG (top row first in the file); false on failure.
bool writePng(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& rgba);

} // namespace host
