#include "support/GlTest.h"

#include "fx/gl/GlFunctions.h"
#include "fx/gl/Gl.h"
#include "host/HeadlessGl.h"

namespace testsupport {

bool ensureGlContext() {
    static host::HeadlessGl* context = nullptr;
    static std::string error;
    if (!context) {
        auto* created = new host::HeadlessGl(); // lives for the whole test process
        if (!created->create(error)) {
            delete created;
            ADD_FAILURE() << "headless GL context: " << error;
            return false;
        }
        context = created;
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
