#pragma once
// SHA-256 of a byte string, as lower-case hex; identifies the font file an atlas came from.
#include <string>

std::string sha256Hex(const std::string& bytes);
