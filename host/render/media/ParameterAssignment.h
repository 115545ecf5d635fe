#pragma once
// Values the tool hands the plug-in's parameters, and the table it checks them against.
#include "host/PluginLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

/// One value for one parameter, ready for the host's set-parameter call.
struct ParameterAssignment {
    uint32_t index = 0;
    bool isText = false;
    float value = 0.0f;
    std::string text;
};

using ParameterTable = std::vector<host::ParameterInfo>;

} // namespace render
