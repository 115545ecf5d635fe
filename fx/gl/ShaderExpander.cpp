/*
 * Scans the source line by line into a new string, copying each line unless it is a marker that
 * names a chunk, in which case the chunk's text takes the line's place. A flag per chunk catches a
 * second use during the scan, and required chunks are checked only after the whole source has been
 * read. The caller's string is replaced only when every check passes.
 */
#include "fx/gl/ShaderExpander.h"

#include <algorithm>
#include <cstring>

namespace fx {
namespace {

constexpr const char kMarkerPrefix[] = "//#include ";

// The marker a line names (trailing blanks and a carriage return dropped), or empty.
std::string markerOf(const std::string& line) {
    // The prefix must start the line, so an indented marker, or one without the trailing space, is
    // copied as plain text.
    if (line.compare(0, std::strlen(kMarkerPrefix), kMarkerPrefix) != 0) return {};
    std::string marker = line.substr(std::strlen(kMarkerPrefix));
    while (!marker.empty() &&
           (marker.back() == ' ' || marker.back() == '\t' || marker.back() == '\r'))
        marker.pop_back();
    // A bare prefix yields the prefix itself, so the line still counts as a marker instead of
    // passing through as text.
    return marker.empty() ? kMarkerPrefix : marker;
}

bool refuse(const std::string& marker, const char* reason, std::string& error) {
    error = std::string("marker \"") + kMarkerPrefix + marker + "\" " + reason;
    return false;
}

} // namespace

bool expandShaderChunks(std::string& source, const std::vector<ShaderChunk>& chunks,
                        OtherMarkers others, std::string& error) {
    std::vector<bool> used(chunks.size(), false);
    std::string out;
    out.reserve(source.size());
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        const std::string line = source.substr(start, end - start);
        const std::string marker = markerOf(line);
        const auto chunk = std::find_if(chunks.begin(), chunks.end(), [&](const ShaderChunk& c) {
            return !marker.empty() && marker == c.marker;
        });
        if (chunk == chunks.end()) {
            if (!marker.empty() && others == OtherMarkers::Refuse)
                return refuse(marker, "names no chunk", error);
            out += line;
        } else {
            const size_t index = size_t(chunk - chunks.begin());
            if (used[index]) return refuse(marker, "appears more than once", error);
            used[index] = true;
            out += chunk->text;
        }
        // The newline is put back only where the source had one, so a last line without a newline
        // stays that way.
        if (end < source.size()) out += '\n';
        start = end + 1;
    }
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].required && !used[i]) return refuse(chunks[i].marker, "is missing", error);
    source = std::move(out);
    return true;
}

} // namespace fx
