#pragma once
// Frames rendered by the DLL on the WGL context and read back: the same
// pictures and expected values as the Linux tests of the render passes.
#include "Check.h"
#include "host/PluginLibrary.h"

#include <vector>

namespace wintest {

void checkPixels(Checks& c, const host::PluginLibrary& lib,
                 const std::vector<host::ParameterInfo>& table);

} // namespace wintest
