#pragma once
// stagenet movenet: MoveNet MultiPose (a TF.js graph) as the finder on the outlined photographs.
#include <string>
#include <vector>

/// Prints the tables for each input side; throws std::runtime_error with a message on failure.
int runMovenet(const std::string& modelJson, const std::string& photoDir,
               const std::vector<int>& sides);
