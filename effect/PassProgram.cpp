/*
 * Forwards each setter overload used by the uniform tables to the matching glUniform call, which
 * writes to whatever program is current; PassProgram::use makes its program current before calling
 * the rows.
 */
#include "effect/PassProgram.h"

#include "fx/gl/Gl.h"

namespace blazonet {

void setUniform(int32_t location, int32_t value) {
    glUniform1i(location, value);
}

void setUniform(int32_t location, float value) {
    glUniform1f(location, value);
}

void setUniform(int32_t location, float x, float y) {
    glUniform2f(location, x, y);
}

void setUniform(int32_t location, const fx::Rgb& value) {
    glUniform3f(location, value.r, value.g, value.b);
}

} // namespace blazonet
