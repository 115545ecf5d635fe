#pragma once
// The one way a GLSL program is made: start each compile and link, then check each. Starting
// before checking lets a driver with parallel compilation overlap a batch of programs; asking
// for a status waits for that one alone.
#include <cstdint>
#include <string>

namespace fx {

/// A shader of `stage` with `source` handed to the driver; 0 when GL gave no shader name.
uint32_t startCompile(uint32_t stage, const std::string& source);
/// True when `shader` compiled; else false with the driver's words in `error`.
bool checkCompiled(uint32_t shader, std::string& error);

/// A program of the two stages (output "fragColor" at 0) handed to the linker.
uint32_t startLink(uint32_t vertex, uint32_t fragment);
/// True when `program` linked; else false with the driver's words in `error`.
bool checkLinked(uint32_t program, std::string& error);

} // namespace fx
