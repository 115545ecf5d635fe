/*
 * Compares the GL state left after a plug-in call with what the host expects and turns each
 * difference into one readable line. readHostGlState fills the shared state table through
 * fx::readGlState and visits texture units up to kMaxUnits, reading twelve bindings per unit.
 * initialHostGlState builds the expected side from GL's initial values, with every unit binding
 * zero. checkGlStateAgainst also reports a pending GL error and any nonzero binding among a short
 * list of buffer targets a call must leave unbound.
 */
#include "host/GlStateCheck.h"

#include "fx/gl/Gl.h"

#include <cstdio>

namespace host {
namespace {

struct Named {
    GLenum name;
    const char* text;
};

// Pairs each enum with its spelled name, so messages show the constant's name instead of a number.
#define NAMED(x)                                                                                   \
    Named {                                                                                        \
        x, #x                                                                                      \
    }

// This order fixes the columns of HostGlSnapshot::units; the sampler binding is last.
const Named kUnitTargets[HostGlSnapshot::kUnitBindings] = {
    NAMED(GL_TEXTURE_BINDING_1D),
    NAMED(GL_TEXTURE_BINDING_2D),
    NAMED(GL_TEXTURE_BINDING_3D),
    NAMED(GL_TEXTURE_BINDING_1D_ARRAY),
    NAMED(GL_TEXTURE_BINDING_2D_ARRAY),
    NAMED(GL_TEXTURE_BINDING_RECTANGLE),
    NAMED(GL_TEXTURE_BINDING_CUBE_MAP),
    NAMED(GL_TEXTURE_BINDING_CUBE_MAP_ARRAY),
    NAMED(GL_TEXTURE_BINDING_BUFFER),
    NAMED(GL_TEXTURE_BINDING_2D_MULTISAMPLE),
    NAMED(GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY),
    NAMED(GL_SAMPLER_BINDING)};

// Bindings outside the table that no call of a plug-in may leave changed.
const Named kUnchangedBindings[] = {
    NAMED(GL_ELEMENT_ARRAY_BUFFER_BINDING), NAMED(GL_DRAW_INDIRECT_BUFFER_BINDING),
    NAMED(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING), NAMED(GL_COPY_READ_BUFFER_BINDING),
    NAMED(GL_COPY_WRITE_BUFFER_BINDING)};

std::string describe(const fx::GlStateValue& v) {
    char text[160];
    // Four integers are always printed and the four floats only when one is nonzero, e.g. "(3, 0,
    // 0, 0)". n tracks the written length for appending.
    int n = std::snprintf(text, sizeof text, "(%d, %d, %d, %d", v.i[0], v.i[1], v.i[2], v.i[3]);
    if (v.f[0] != 0.0f || v.f[1] != 0.0f || v.f[2] != 0.0f || v.f[3] != 0.0f)
        n += std::snprintf(text + n, sizeof text - size_t(n), "; %g, %g, %g, %g", double(v.f[0]),
                           double(v.f[1]), double(v.f[2]), double(v.f[3]));
    std::snprintf(text + n, sizeof text - size_t(n), ")");
    return text;
}

int unitCount() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // Clamped to kMaxUnits so a driver with more units cannot index past `units`.
    return units < HostGlSnapshot::kMaxUnits ? int(units) : HostGlSnapshot::kMaxUnits;
}

void readUnits(HostGlSnapshot& s) {
    GLint active = 0;
    // The active unit is saved because each read switches it with glActiveTexture; restoring it
    // afterwards keeps the read from changing the state being checked.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    s.unitCount = unitCount();
    for (int u = 0; u < s.unitCount; ++u) {
        glActiveTexture(GL_TEXTURE0 + GLenum(u));
        for (int t = 0; t < HostGlSnapshot::kUnitBindings; ++t)
            glGetIntegerv(kUnitTargets[t].name, &s.units[size_t(u)][size_t(t)]);
    }
    glActiveTexture(GLenum(active));
}

} // namespace

HostGlSnapshot readHostGlState() {
    HostGlSnapshot s;
    fx::readGlState(s.rows);
    readUnits(s);
    return s;
}

HostGlSnapshot initialHostGlState(const ExpectedGlState& e) {
    HostGlSnapshot s;
    // Unit bindings stay zero from the value-initialised array; only the unit count is queried
    // from GL.
    s.rows = fx::initialGlState(e.framebuffer, e.viewport);
    s.unitCount = unitCount();
    return s;
}

std::vector<std::string> checkGlStateAgainst(const HostGlSnapshot& expected) {
    std::vector<std::string> out;
    // glGetError returns and clears one error flag, so a reported error is not reported again by
    // the next check.
    if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
        char line[64];
        std::snprintf(line, sizeof line, "GL error 0x%x pending", err);
        out.emplace_back(line);
    }
    const HostGlSnapshot now = readHostGlState();
    const fx::GlStateItem* items = fx::glStateItems();
    for (int row = 0; row < fx::kGlStateRowCount; ++row)
        if (now.rows.values[row] != expected.rows.values[row])
            out.push_back(std::string(items[row].name) + " is " + describe(now.rows.values[row]) +
                          ", expected " + describe(expected.rows.values[row]));
    // Only units counted by both snapshots are compared.
    for (size_t u = 0; u < size_t(now.unitCount) && u < size_t(expected.unitCount); ++u)
        for (size_t t = 0; t < size_t(HostGlSnapshot::kUnitBindings); ++t)
            if (now.units[u][t] != expected.units[u][t])
                out.push_back("name " + std::to_string(now.units[u][t]) + " bound to " +
                              kUnitTargets[t].text + " on unit " + std::to_string(u) +
                              ", expected " + std::to_string(expected.units[u][t]));
    for (const Named& binding : kUnchangedBindings) {
        GLint v = 0;
        glGetIntegerv(binding.name, &v);
        // These bindings are checked against 0, not against a snapshot value.
        if (v != 0) out.push_back(std::string(binding.text) + " is " + std::to_string(v));
    }
    return out;
}

std::vector<std::string> checkGlState(const ExpectedGlState& expected) {
    // The expected side is GL's initial state with the given framebuffer and viewport, not a
    // snapshot taken before the call.
    return checkGlStateAgainst(initialHostGlState(expected));
}

} // namespace host
