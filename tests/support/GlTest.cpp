#include "support/GlTest.h"

#include "fx/gl/GlFunctions.h"
#include "fx/gl/Gl.h"
#include "host/HeadlessGl.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {
namespace {

// A run meant for one driver (scripts/softpipe.sh) names it in BLAZONET_EXPECT_RENDERER:
// Mesa falls back to another driver silently when the one asked for is missing.
// Empty when the context's renderer is the one expected, else why not.
std::string rendererMismatch(const host::HeadlessGl& context) {
    const std::string renderer = context.renderer();
    std::printf("[gl] renderer: %s\n", renderer.c_str());
    const char* expected = std::getenv("BLAZONET_EXPECT_RENDERER");
    if (!expected || !*expected || renderer.find(expected) != std::string::npos) return {};
    return "the GL renderer is \"" + renderer + "\", not " + expected +
           " as BLAZONET_EXPECT_RENDERER asks";
}

} // namespace

bool ensureGlContext() {
    static host::HeadlessGl* context = nullptr;
    static std::string error, mismatch;
    if (!context) {
        auto* created = new host::HeadlessGl(); // lives for the whole test process
        if (!created->create(error)) {
            delete created;
            ADD_FAILURE() << "headless GL context: " << error;
            return false;
        }
        context = created;
        mismatch = rendererMismatch(*context);
    }
    if (!mismatch.empty()) {
        ADD_FAILURE() << mismatch;
        return false;
    }
    if (!context->makeCurrent()) {
        ADD_FAILURE() << "cannot make the headless GL context current";
        return false;
    }
    if (fx::loadGlFunctions() != 0) {
        ADD_FAILURE() << "GL entry points missing";
        return false;
    }
    return true;
}

unsigned drainGlErrors() {
    unsigned first = 0;
    for (int i = 0; i < 64; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (!first) first = e;
    }
    return first;
}

} // namespace testsupport
