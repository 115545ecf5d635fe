#pragma once
// The characters every font's atlas is generated for, in table order.
#include <cstdint>
#include <string>
#include <vector>

/// The 283 common code points (printable ASCII first, in code order) followed by the
/// symbols that the font named by `identifier` adds; an unknown identifier gets the
/// common set only.
std::vector<uint32_t> characterSet(const std::string& identifier);

/// True when `identifier` names one of the eight generated fonts.
bool isKnownFont(const std::string& identifier);
