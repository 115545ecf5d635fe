#pragma once
// Frames rendered by the DLL on the WGL context and read back: the same
// pictures and expected values as the Linux tests of the render passes.
#include "Check.h"
#include "host/PluginLibrary.h"

#include <cstdint>
#include <vector>

namespace wintest {

void checkPixels(Checks& c, const host::PluginLibrary& lib,
                 const std::vector<host::ParameterInfo>& table);

/// The test photograph of a person fetched beside the program (bottom row first), area
/// averaged to size x size; empty, with a failure, when it cannot be read.
std::vector<uint8_t> personPicture(Checks& c, int size);

} // namespace wintest
