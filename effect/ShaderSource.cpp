/*
 * Assembles the compiled text of the effect's shaders. The tables chunk holds defines generated
 * from the C++ look, key and floor tables, followed by any caller extras. The input chunk holds
 * the shared input source. Other markers are kept for a later stage.
 */
#include "effect/ShaderSource.h"

#include "effect/FloorDetection.h"
#include "effect/Keys.h"
#include "effect/Looks.h"
#include "fx/Log.h"
#include "fx/gl/ShaderExpander.h"

namespace blazonet {

std::string tableDefinesGlsl() {
    // The shader sees the same column count as the C++ side.
    return lookDefinesGlsl() + keyDefinesGlsl() + "#define FLOOR_COLUMNS " +
           std::to_string(kFloorColumns) + "\n";
}

std::string effectShaderSource(const char* source, const std::string& extra) {
    std::string text = source;
    // Extra defines must land somewhere, so a source given some must hold the marker.
    const std::vector<fx::ShaderChunk> chunks = {
        {"tables", tableDefinesGlsl() + extra, !extra.empty()}, {"input", shaders::input}};
    std::string error;
    if (fx::expandShaderChunks(text, chunks, fx::OtherMarkers::Keep, error)) return text;
    fx::logItem(fx::LogItem::ShaderFailed, {"effect source", error});
    return "";
}

} // namespace blazonet
