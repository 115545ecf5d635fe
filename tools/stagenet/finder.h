#pragma once
// stagenet find: the person detector's reach on the outlined photographs.
#include "stage/StageCases.h"

#include <cstdint>
#include <string>
#include <vector>

/// Prints the table; throws std::runtime_error with a message on failure.
int runFinder(const std::vector<uint8_t>& model, const std::string& photoDir);

/// People found by points (one a detection): an outline counts when a point not taken yet lies
/// in its box; `used` marks the points that found someone.
int peopleFoundAt(const std::vector<stage::Point>& points,
                  const std::vector<stage::Polygon>& outlines, std::vector<bool>& used);
