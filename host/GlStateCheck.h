#pragma once
// Reads back the GL state a host expects to find after every plug-in call and
// names each piece that differs. Needs the harness's GL entry points loaded.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ExpectedGlState {
    uint32_t framebuffer = 0; // the host's own, bound for draw and read
    int32_t viewport[4] = {0, 0, 0, 0};
};

/// One line per difference, e.g. "GL_CURRENT_PROGRAM is 3, expected 0"; empty when clean.
std::vector<std::string> checkGlState(const ExpectedGlState& expected);

} // namespace host
