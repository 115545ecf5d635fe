/*
 * Formats a StageTimes total as one line of mean milliseconds per frame for each stage.
 */
#include "host/render/StageTimes.h"

#include <cstdio>

namespace render {

std::string StageTimes::report() const {
    // Ordered as the Stage enum, one name per stage.
    static const char* const names[] = {"waiting for the decoder", "upload", "plug-in", "read-back",
                                        "handing to the encoder"};
    std::string text = "per frame (" + std::to_string(frames) + " frames):";
    // With no frames the totals are shown undivided rather than divided by zero.
    const double n = frames > 0 ? double(frames) : 1.0;
    for (int s = 0; s < int(Stage::Count); ++s) {
        char part[80];
        std::snprintf(part, sizeof part, "%s %s %.1f ms", s ? "," : "", names[s],
                      seconds[s] * 1000.0 / n);
        text += part;
    }
    return text;
}

} // namespace render
