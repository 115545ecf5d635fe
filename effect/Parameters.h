#pragma once
// Handles of the effect's host-visible parameters, in the order they are added.
#include <cstdint>
#include <string>
#include <vector>

namespace blazonet {

struct ParameterHandles {
    // Performer
    int32_t look = -1, accentColor = -1, posterThreshold = -1, posterDetail = -1, rimWidth = -1,
            offsetX = -1, offsetY = -1;
    // Background
    int32_t background = -1, backgroundColor = -1, floorShadow = -1, shadowLength = -1,
            shadowSlope = -1, floorY = -1, autoFloor = -1, beatFlash = -1;
    // Words
    int32_t words = -1, showWords = -1, font = -1, wordSize = -1, wordWidth = -1, wordY = -1,
            wordX = -1, wordLayout = -1, wordMotion = -1, wordGaps = -1, wordLayer = -1,
            wordColor = -1;
    // Timing
    int32_t changeEvery = -1, next = -1;
    // Subject
    int32_t subjectKey = -1, keyThreshold = -1, keySoftness = -1, mix = -1;
};

extern const char* const kDefaultWords;

const std::vector<std::string>& lookOptions();
const std::vector<std::string>& backgroundOptions();
const std::vector<std::string>& wordLayoutOptions();
const std::vector<std::string>& wordMotionOptions();
const std::vector<std::string>& wordLayerOptions();
const std::vector<std::string>& changeEveryOptions();
const std::vector<std::string>& subjectKeyOptions();
/// The "Font" options: the embedded catalogue's names in index order.
std::vector<std::string> fontOptions();

} // namespace blazonet
