#pragma once
// The render tool's own colour passes: the toolkit's full-screen triangle and one fragment
// shader, compiled and linked with a message that names the pass when the driver refuses them.
#include <cstdint>
#include <string>

namespace render {

/// A program of the full-screen triangle and `fragment` (a whole shader, or a body that gets
/// the version line and then `common` put before it); 0 with "the <pass> pass does not ..."
/// in `error`.
uint32_t linkColourProgram(const char* pass, const char* fragment, std::string& error,
                           const char* common = nullptr);

} // namespace render
