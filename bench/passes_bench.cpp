// Where a frame's time goes: each full-screen program of the plug-in drawn alone at
// 1920x1080 on the headless context, with the default parameter values, next to a
// pass-through draw timed in alternation. Each program is also built with its pass or
// look selector turned from a uniform into a constant, which shows what one program per
// pass (or per look) would cost on a GL that runs both sides of a branch on a uniform,
// as llvmpipe does. Wall time with glFinish, medians. Prints a Markdown table.
//
//   passes_bench [--frames N]
#include "fx/gl/GlFunctions.h"
#include "fx/gl/Gl.h"
#include "fx/gl/ShaderProgram.h"
#include "host/HeadlessGl.h"
#include "host/HostGl.h"
#include "host/render/DemoPerformer.h"
#include "host/render/Pixels.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace blazonet::shaders {
extern const char* const bg_frag;
extern const char* const person_frag;
} // namespace blazonet::shaders

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

const char* kCopyShader = R"(#version 410 core
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
void main() {
    fragColor = texture(uIn, vUV);
}
)";

const char* kConstantShader = R"(#version 410 core
out vec4 fragColor;
uniform vec4 uBg;
void main() {
    fragColor = uBg;
}
)";

struct Case {
    std::string label;
    std::string source;
    int pass;   // uPass of bn_bg
    int look;   // uLook of bn_person
    bool blend; // premultiplied over, as the pipeline draws the pass
};

/// `source` with its declaration of `uniform int <name>;` made a constant; empty when absent.
std::string withConstant(const std::string& source, const char* name, int value) {
    const std::string declaration = std::string("uniform int ") + name + ";";
    const size_t at = source.find(declaration);
    if (at == std::string::npos) return {};
    return std::string(source).replace(at, declaration.size(),
                                       "const int " + std::string(name) + " = " +
                                           std::to_string(value) + ";");
}

std::vector<Case> cases() {
    const std::string bg = blazonet::shaders::bg_frag, person = blazonet::shaders::person_frag;
    std::vector<Case> list = {
        {"constant colour (what the background pass draws)", kConstantShader, 0, 0, false},
        {"bn_bg background pass (uPass 0)", bg, 0, 0, false},
        {"bn_bg background pass, uPass a constant", withConstant(bg, "uPass", 0), 0, 0, false},
        {"bn_bg shadow pass (uPass 1)", bg, 1, 0, true},
        {"bn_bg shadow pass, uPass a constant", withConstant(bg, "uPass", 1), 1, 0, true},
        {"bn_person mix pass (uLook -1)", person, 0, -1, true},
        {"bn_person mix pass, uLook a constant", withConstant(person, "uLook", -1), 0, -1, true},
    };
    const char* looks[] = {"Natural",    "White Poster",  "Black Silhouette", "Accent Silhouette",
                           "Accent Rim", "Accent Offset", "Negative",         "Tri-Tone"};
    for (int k = 0; k < 8; ++k) {
        const std::string name = std::string("bn_person ") + looks[k];
        list.push_back({name, person, 0, k, true});
        list.push_back({name + ", uLook a constant", withConstant(person, "uLook", k), 0, k, true});
    }
    return list;
}

void setInt(fx::ShaderProgram& p, const char* name, int v) {
    const int32_t at = p.uniformLocation(name);
    if (at >= 0) glUniform1i(at, v);
}
void setFloat(fx::ShaderProgram& p, const char* name, float x, float y = 0, float z = 0,
              float w = 0, int count = 1) {
    const int32_t at = p.uniformLocation(name);
    if (at < 0) return;
    if (count == 1) glUniform1f(at, x);
    if (count == 2) glUniform2f(at, x, y);
    if (count == 3) glUniform3f(at, x, y, z);
    if (count == 4) glUniform4f(at, x, y, z, w);
}

/// The uniforms of both programs at the default parameter values (absent ones are skipped).
void setDefaults(fx::ShaderProgram& p, const Case& c) {
    setInt(p, "uIn", 0);
    setFloat(p, "uMaxUV", 1, 1, 0, 0, 2);
    setInt(p, "uMatte", 0);
    setFloat(p, "uThr", 0.35f);
    setFloat(p, "uSoft", 0.08f);
    setInt(p, "uPass", c.pass);
    setFloat(p, "uBg", 0.97f, 0.04f, 0.04f, 1.0f, 4);
    setFloat(p, "uFlash", 0);
    setFloat(p, "uFlashCol", 1, 1, 1, 0, 3);
    setFloat(p, "uShadow", 0.7f);
    setFloat(p, "uShLen", 0.5f * 2.2f + 0.3f);
    setFloat(p, "uShSlope", 0.25f);
    setFloat(p, "uFloorY", 0.12f);
    setFloat(p, "uAspect", float(kWidth) / float(kHeight));
    setInt(p, "uFeet", 3);
    setInt(p, "uAutoFloor", 0);
    setInt(p, "uLook", c.look);
    setFloat(p, "uAccent", 0.97f, 0.04f, 0.04f, 0, 3);
    setFloat(p, "uPosterThr", 0.3f);
    setFloat(p, "uDetail", 0.35f);
    setFloat(p, "uRim", 0.4f);
    setFloat(p, "uOffset", -0.012f, 0, 0, 0, 2);
    setFloat(p, "uMix", 1);
    // One output pixel for bn_bg, one pixel of a 1080-line frame for bn_person: the same here.
    setFloat(p, "uPx", 1.0f / kWidth, 1.0f / kHeight, 0, 0, 2);
}

double nowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Scene {
    host::HostTexture input;
    host::HostFramebuffer output;
    uint32_t vertexArray = 0;

    bool create() {
        render::Image figure;
        render::drawDemoPerformer(figure, kWidth, kHeight, 1.0);
        std::vector<uint8_t> bottomUp;
        render::flipRows(figure.rgba.data(), kWidth, kHeight, bottomUp);
        if (!input.create(kWidth, kHeight, bottomUp.data()) || !output.create(kWidth, kHeight))
            return false;
        glGenVertexArrays(1, &vertexArray);
        return vertexArray != 0;
    }

    /// One full-screen draw with `program`, finished; returns its wall time.
    double timeDraw(fx::ShaderProgram& program, const Case& c) {
        glFinish();
        const double start = nowMs();
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        if (c.blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        program.use();
        setDefaults(program, c);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, input.id);
        glBindVertexArray(vertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
        return nowMs() - start;
    }
};

} // namespace

int main(int argc, char** argv) {
    int frames = 9;
    if (argc == 3 && std::string(argv[1]) == "--frames") frames = std::atoi(argv[2]);
    if ((argc != 1 && argc != 3) || frames < 1) {
        std::fprintf(stderr, "usage: passes_bench [--frames N]\n");
        return 2;
    }
    host::HeadlessGl context;
    std::string error;
    if (!context.create(error)) {
        std::fprintf(stderr, "passes_bench: headless GL context: %s\n", error.c_str());
        return 1;
    }
    Scene scene;
    if (!host::loadHostGl() || fx::loadGlFunctions() != 0 || !scene.create()) {
        std::fprintf(stderr, "passes_bench: cannot set up the GL objects\n");
        return 1;
    }
    fx::ShaderProgram copy;
    const Case copyCase{"pass-through", kCopyShader, 0, 0, false};
    if (!copy.build(kCopyShader, "bench_copy")) return 1;

    std::printf("One program drawn alone at %dx%d on %s: medians of %d draws\n\n", kWidth, kHeight,
                context.renderer().c_str(), frames);
    std::printf("| program | ms | pass-through ms | ratio |\n|---|---:|---:|---:|\n");
    for (const Case& c : cases()) {
        fx::ShaderProgram program;
        if (c.source.empty() || !program.build(c.source.c_str(), c.label.c_str())) {
            std::fprintf(stderr, "passes_bench: cannot build \"%s\"\n", c.label.c_str());
            return 1;
        }
        std::vector<double> own, base;
        for (int i = 0; i < frames + 2; ++i) {
            const double b = scene.timeDraw(copy, copyCase);
            const double o = scene.timeDraw(program, c);
            if (i >= 2) { // the first draws compile the driver's variants
                base.push_back(b);
                own.push_back(o);
            }
        }
        program.release();
        std::printf("| %s | %.1f | %.1f | %.1f |\n", c.label.c_str(), median(own), median(base),
                    median(own) / median(base));
        std::fflush(stdout);
    }
    return 0;
}
