// The renderer's name, the same on every platform's context.
#include "fx/gl/Gl.h"
#include "host/HeadlessGl.h"

namespace host {

std::string HeadlessGl::renderer() const {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return text ? text : "";
}

} // namespace host
