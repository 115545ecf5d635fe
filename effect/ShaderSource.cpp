#include "effect/ShaderSource.h"

#include "effect/FloorDetection.h"
#include "effect/Keys.h"
#include "effect/Looks.h"

namespace blazonet {

namespace {

void replaceMarker(std::string& text, const char* marker, const std::string& with) {
    const std::string::size_type at = text.find(marker);
    if (at != std::string::npos) text.replace(at, std::char_traits<char>::length(marker), with);
}

} // namespace

std::string tableDefinesGlsl() {
    return lookDefinesGlsl() + keyDefinesGlsl() + "#define FLOOR_COLUMNS " +
           std::to_string(kFloorColumns) + "\n";
}

std::string effectShaderSource(const char* source, const std::string& extra) {
    std::string text = source;
    replaceMarker(text, "//#include tables", tableDefinesGlsl() + extra);
    replaceMarker(text, "//#include input", shaders::input);
    return text;
}

} // namespace blazonet
