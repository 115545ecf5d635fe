#pragma once
// Reads back the GL state a host expects to find after every plug-in call and
// names each piece that differs: every row of the plug-in's GL state table, each
// texture unit's bindings and a few bindings a plug-in has no business changing.
// Needs the harness's GL entry points loaded.
#include "fx/gl/GlStateItems.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

/// GL's initial state with the host's framebuffer (draw and read) and viewport.
struct ExpectedGlState {
    uint32_t framebuffer = 0;
    int32_t viewport[4] = {0, 0, 0, 0};
};

/// What a host left before a call: the table's rows and every unit's texture bindings
/// (each texture target, then the sampler object).
struct HostGlSnapshot {
    static constexpr int kUnitBindings = 12;
    static constexpr int kMaxUnits = 256; // units beyond are not read
    fx::GlStateSnapshot rows;
    int unitCount = 0;
    std::array<std::array<int32_t, kUnitBindings>, kMaxUnits> units{}; // no heap: frames count
};

HostGlSnapshot readHostGlState();
HostGlSnapshot initialHostGlState(const ExpectedGlState& expected);

/// One line per difference, e.g. "GL_CURRENT_PROGRAM is (3), expected (0)"; empty when clean.
std::vector<std::string> checkGlStateAgainst(const HostGlSnapshot& expected);
std::vector<std::string> checkGlState(const ExpectedGlState& expected);

} // namespace host
