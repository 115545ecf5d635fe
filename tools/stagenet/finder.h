#pragma once
// stagenet find: the person detector's reach on the outlined photographs.
#include <cstdint>
#include <string>
#include <vector>

/// Prints the table; throws std::runtime_error with a message on failure.
int runFinder(const std::vector<uint8_t>& model, const std::string& photoDir);
