#pragma once
// The plug-in under each GL state a host may leave (host/HostStates.h), on the WGL
// context: the same pixels as under GL's initial state, and the state as the host left it.
#include "Check.h"
#include "host/PluginLibrary.h"

#include <vector>

namespace wintest {

void checkHostStates(Checks& c, const host::PluginLibrary& lib,
                     const std::vector<host::ParameterInfo>& table);

} // namespace wintest
