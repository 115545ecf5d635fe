#pragma once
// stagenet movenet: MoveNet MultiPose (a TF.js graph) as the finder on the outlined photographs.
#include <string>
#include <vector>

/// Prints the tables for each input side; throws std::runtime_error with a message on failure.
int runMovenet(const std::string& modelJson, const std::string& photoDir,
               const std::vector<int>& sides);

/// Writes MoveNet MultiPose at height × width as our model file: the centre heatmap its result,
/// the two box heads kept; prints their tensor ids and the input's affine map.
int writeMovenetFinder(const std::string& modelJson, int height, int width, const std::string& out);
