#pragma once
// The plug-in parameters the word feed reads and drives: the words text, "Change Every",
// "Word Gaps" and "Next", found by name and read from the settings of a render.
#include "host/render/cli/ParameterSettings.h"
#include "host/render/words/WordFeed.h"

#include <string>
#include <vector>

namespace render {

struct WordParameters {
    uint32_t wordsIndex = 0, nextIndex = 0, gapsIndex = 0;
    std::string text;     // the "Words" text in force: the last one set, else the default
    bool textSet = false; // set by --set or a preset
    int changeEvery = 0;  // option index
    bool changeEverySet = false;
    float gaps = 0;
};

/// Finds the parameters and their values after `settings`; false when the plug-in lacks one.
bool readWordParameters(const ParameterTable& table,
                        const std::vector<ParameterAssignment>& settings, WordParameters& out,
                        std::string& error);

/// With a timed lyric the vocal paces the words, so unless "Change Every" is set the beat starts
/// a step (a look cut, the word drawn again) only every two bars: adds that value in front of
/// `settings` and to `p`.
void preferLongSteps(const ParameterTable& table, std::vector<ParameterAssignment>& settings,
                     WordParameters& p);

/// The values that make the plug-in show a cue's word and, when asked, start a step.
std::vector<ParameterAssignment> cueValues(const WordParameters& p, const WordCue& cue);

} // namespace render
