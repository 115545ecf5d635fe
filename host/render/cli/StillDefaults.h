#pragma once
// Defaults chosen for a photograph under a song (a still without alpha): the performer found
// by the person key, the words in front of it, and the whole picture kept when its shape
// differs from the output's. Whatever the user sets wins.
#include "host/render/cli/Options.h"
#include "host/render/source/InputProbe.h"
#include "host/render/cli/ParameterSettings.h"

#include <string>
#include <vector>

namespace render {

struct StillDefaults {
    std::vector<ParameterAssignment> settings; // to apply before the user's own
    bool contain = false;                      // fit the picture inside the output
    std::string note;                          // what was chosen, for the user; empty: nothing
};

/// The defaults for `input` given the user's settings and options; nothing for other inputs.
StillDefaults stillDefaults(const ParameterTable& table, const InputInfo& input,
                            const RenderOptions& options,
                            const std::vector<ParameterAssignment>& userSettings);

} // namespace render
