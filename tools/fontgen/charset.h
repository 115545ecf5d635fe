#pragma once
// The characters every font's atlas is generated for, in table order.
#include <cstdint>
#include <string>
#include <vector>

/// The 283 common code points (printable ASCII first, in code order) followed by `added`,
/// the symbols a font adds (fonts/fonts.txt).
std::vector<uint32_t> characterSet(const std::vector<uint32_t>& added);

/// The symbols of a fonts/fonts.txt row: hexadecimal code points, FIRST-LAST for a run,
/// separated by blanks; false with the reason in `error` on anything else.
bool parseSymbols(const std::string& text, std::vector<uint32_t>& out, std::string& error);
