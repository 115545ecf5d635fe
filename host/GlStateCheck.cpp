#include "host/GlStateCheck.h"

#include "fx/gl/Gl.h"

#include <cstdio>

namespace host {
namespace {

struct Named {
    GLenum name;
    const char* text;
};

#define NAMED(x)                                                                                   \
    Named {                                                                                        \
        x, #x                                                                                      \
    }

void expectInt(std::vector<std::string>& out, Named what, GLint expected) {
    GLint v = 0;
    glGetIntegerv(what.name, &v);
    if (v == expected) return;
    char line[160];
    std::snprintf(line, sizeof line, "%s is %d (0x%x), expected %d (0x%x)", what.text, v, v,
                  expected, expected);
    out.emplace_back(line);
}

void expectEnabled(std::vector<std::string>& out, Named what, bool expected) {
    const bool on = glIsEnabled(what.name) == GL_TRUE;
    if (on != expected)
        out.push_back(std::string(what.text) + (on ? " is enabled" : " is disabled"));
}

void checkTextureUnits(std::vector<std::string>& out) {
    static const Named targets[] = {NAMED(GL_TEXTURE_BINDING_1D),
                                    NAMED(GL_TEXTURE_BINDING_2D),
                                    NAMED(GL_TEXTURE_BINDING_3D),
                                    NAMED(GL_TEXTURE_BINDING_1D_ARRAY),
                                    NAMED(GL_TEXTURE_BINDING_2D_ARRAY),
                                    NAMED(GL_TEXTURE_BINDING_RECTANGLE),
                                    NAMED(GL_TEXTURE_BINDING_CUBE_MAP),
                                    NAMED(GL_TEXTURE_BINDING_CUBE_MAP_ARRAY),
                                    NAMED(GL_TEXTURE_BINDING_BUFFER),
                                    NAMED(GL_TEXTURE_BINDING_2D_MULTISAMPLE),
                                    NAMED(GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY)};
    GLint active = 0, units = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    for (GLint u = 0; u < units; ++u) {
        glActiveTexture(GL_TEXTURE0 + u);
        for (const Named& t : targets) {
            GLint bound = 0;
            glGetIntegerv(t.name, &bound);
            if (bound != 0)
                out.push_back("texture " + std::to_string(bound) + " bound to " + t.text +
                              " on unit " + std::to_string(u));
        }
    }
    glActiveTexture(GLenum(active));
}

} // namespace

std::vector<std::string> checkGlState(const ExpectedGlState& e) {
    std::vector<std::string> out;
    if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
        char line[64];
        std::snprintf(line, sizeof line, "GL error 0x%x pending", err);
        out.emplace_back(line);
    }
    expectInt(out, NAMED(GL_CURRENT_PROGRAM), 0);
    expectInt(out, NAMED(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    checkTextureUnits(out);
    expectInt(out, NAMED(GL_ARRAY_BUFFER_BINDING), 0);
    expectInt(out, NAMED(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    expectInt(out, NAMED(GL_UNIFORM_BUFFER_BINDING), 0);
    expectInt(out, NAMED(GL_PIXEL_PACK_BUFFER_BINDING), 0);
    expectInt(out, NAMED(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
    expectInt(out, NAMED(GL_DRAW_INDIRECT_BUFFER_BINDING), 0);
    expectInt(out, NAMED(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING), 0);
    expectInt(out, NAMED(GL_VERTEX_ARRAY_BINDING), 0);

    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    if (polygonMode[0] != GL_FILL) out.emplace_back("GL_POLYGON_MODE is not GL_FILL");
    expectEnabled(out, NAMED(GL_CULL_FACE), false);
    expectInt(out, NAMED(GL_FRONT_FACE), GL_CCW);

    expectEnabled(out, NAMED(GL_BLEND), false);
    expectInt(out, NAMED(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    expectInt(out, NAMED(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);
    expectInt(out, NAMED(GL_BLEND_SRC_RGB), GL_ONE);
    expectInt(out, NAMED(GL_BLEND_SRC_ALPHA), GL_ONE);
    expectInt(out, NAMED(GL_BLEND_DST_RGB), GL_ZERO);
    expectInt(out, NAMED(GL_BLEND_DST_ALPHA), GL_ZERO);

    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    if (depthMask != GL_TRUE) out.emplace_back("GL_DEPTH_WRITEMASK is off");
    expectEnabled(out, NAMED(GL_DEPTH_TEST), false);
    expectInt(out, NAMED(GL_DEPTH_FUNC), GL_LESS);
    GLboolean colorMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    for (int i = 0; i < 4; ++i)
        if (colorMask[i] != GL_TRUE) out.emplace_back("GL_COLOR_WRITEMASK is not all on");
    expectEnabled(out, NAMED(GL_SCISSOR_TEST), false);
    expectInt(out, NAMED(GL_UNPACK_ALIGNMENT), 4);

    expectInt(out, NAMED(GL_DRAW_FRAMEBUFFER_BINDING), GLint(e.framebuffer));
    expectInt(out, NAMED(GL_READ_FRAMEBUFFER_BINDING), GLint(e.framebuffer));
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[0] != e.viewport[0] || vp[1] != e.viewport[1] || vp[2] != e.viewport[2] ||
        vp[3] != e.viewport[3]) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "GL_VIEWPORT is (%d, %d, %d, %d), expected (%d, %d, %d, %d)", vp[0], vp[1],
                      vp[2], vp[3], e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
        out.emplace_back(line);
    }
    return out;
}

} // namespace host
