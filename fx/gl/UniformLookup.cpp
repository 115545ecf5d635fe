/*
 * Writes every row's location, using -1 without asking GL when the program is 0. Each miss is
 * logged without stopping, so one call fills all rows and reports every absent name.
 */
#include "fx/gl/UniformLookup.h"

#include "fx/Log.h"
#include "fx/gl/Gl.h"

namespace fx {

bool lookUpUniforms(uint32_t program, const char* programName, const UniformLookup* rows,
                    size_t count) {
    bool all = true;
    for (size_t r = 0; r < count; ++r) {
        *rows[r].location = program != 0 ? glGetUniformLocation(program, rows[r].name) : -1;
        if (*rows[r].location >= 0) continue;
        logItem(LogItem::NoActiveUniform, {programName ? programName : "?", rows[r].name});
        all = false;
    }
    return all;
}

} // namespace fx
