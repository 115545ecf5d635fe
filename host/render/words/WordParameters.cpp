/*
 * Finds the four parameters the word feed drives by name, reads their values as a render's
 * settings leave them, and turns each word cue into parameter assignments. readWordParameters
 * comes first: it fills the WordParameters that preferLongSteps may change and cueValues reads.
 * Settings apply in order, so for any parameter the last assignment wins, and preferLongSteps puts
 * its value in front so that it never overrides one given later.
 */
#include "host/render/words/WordParameters.h"

#include <cmath>

namespace render {
namespace {

// The value of parameter `index` after the settings: the last one given, else the default.
float valueAfter(const host::ParameterInfo& p, const std::vector<ParameterAssignment>& settings) {
    // Starts at the default; each later numeric assignment to this index replaces the value, and
    // text assignments to it are skipped.
    float v = p.defaultValue;
    for (const ParameterAssignment& s : settings)
        if (s.index == p.index && !s.isText) v = s.value;
    return v;
}

// Exact float match against the option values; with no match, or no option values, the value
// rounded to nearest is taken as the index, e.g. 2.0 gives option 2.
int optionIndexOfValue(const host::ParameterInfo& p, float value) {
    for (size_t i = 0; i < p.optionValues.size(); ++i)
        if (p.optionValues[i] == value) return int(i);
    return int(std::lround(value));
}

} // namespace

bool readWordParameters(const ParameterTable& table,
                        const std::vector<ParameterAssignment>& settings, WordParameters& out,
                        std::string& error) {
    const host::ParameterInfo* words = findParameter(table, "Words");
    const host::ParameterInfo* next = findParameter(table, "Next");
    const host::ParameterInfo* gaps = findParameter(table, "Word Gaps");
    const host::ParameterInfo* every = findParameter(table, "Change Every");
    // Also fails when "Words" is not a text parameter, since each word is sent as text.
    if (!words || !next || !gaps || !every || !words->isText()) {
        error = "the plug-in lacks the \"Words\", \"Next\", \"Word Gaps\" or \"Change Every\" "
                "parameter the words are fed through";
        return false;
    }
    out.wordsIndex = words->index;
    out.nextIndex = next->index;
    out.gapsIndex = gaps->index;
    out.text = words->defaultText;
    out.textSet = false;
    // The last text assignment wins, and any one of them marks the text as set.
    for (const ParameterAssignment& s : settings)
        if (s.index == words->index && s.isText) {
            out.text = s.text;
            out.textSet = true;
        }
    out.changeEverySet = false;
    // Any assignment to "Change Every", numeric or text, counts as setting it.
    for (const ParameterAssignment& s : settings)
        out.changeEverySet = out.changeEverySet || s.index == every->index;
    out.gaps = valueAfter(*gaps, settings);
    out.changeEvery = optionIndexOfValue(*every, valueAfter(*every, settings));
    return true;
}

void preferLongSteps(const ParameterTable& table, std::vector<ParameterAssignment>& settings,
                     WordParameters& p) {
    const host::ParameterInfo* every = findParameter(table, "Change Every");
    if (p.changeEverySet || !every || every->optionNames.empty()) return;
    const size_t longest = every->optionNames.size() - 1; // options run from 1 beat to 2 bars
    // With four option names and four values this takes the last value; with no option values it
    // takes the index itself, e.g. 3.0.
    const float value =
        longest < every->optionValues.size() ? every->optionValues[longest] : float(longest);
    settings.insert(settings.begin(), {every->index, false, value, {}});
    p.changeEvery = int(longest);
}

std::vector<ParameterAssignment> cueValues(const WordParameters& p, const WordCue& cue) {
    // The text is sent on every cue, also for a blank one, where singleWordText gives an empty
    // text.
    std::vector<ParameterAssignment> v = {{p.wordsIndex, true, 0.0f, singleWordText(cue.text)}};
    // An event fires on its rise; falling again right away readies the next one.
    if (cue.next) {
        v.push_back({p.nextIndex, false, 1.0f, {}});
        v.push_back({p.nextIndex, false, 0.0f, {}});
    }
    return v;
}

} // namespace render
