#include "host/render/cli/StillDefaults.h"

namespace render {
namespace {

bool isSet(const host::ParameterInfo& p, const std::vector<ParameterAssignment>& settings) {
    for (const ParameterAssignment& s : settings)
        if (s.index == p.index) return true;
    return false;
}

// Adds option `option` of parameter `name` unless the user set it or the plug-in lacks it.
void chooseOption(const ParameterTable& table, const char* name, const char* option,
                  const std::vector<ParameterAssignment>& user, StillDefaults& out) {
    const host::ParameterInfo* p = findParameter(table, name);
    if (!p || isSet(*p, user)) return;
    const int i = optionIndexOf(*p, option);
    if (i < 0) return;
    out.settings.push_back(
        {p->index,
         false,
         size_t(i) < p->optionValues.size() ? p->optionValues[size_t(i)] : float(i),
         {}});
    out.note += std::string(out.note.empty() ? "" : ", ") + name + " " + option;
}

} // namespace

StillDefaults stillDefaults(const ParameterTable& table, const InputInfo& input,
                            const RenderOptions& options,
                            const std::vector<ParameterAssignment>& userSettings) {
    StillDefaults out;
    if (input.kind != InputKind::Still || input.hasAlpha) return out;
    // A photo is opaque: keyed by its alpha, all of it would be the performer, over the words.
    chooseOption(table, "Subject Key", "Person (AI)", userSettings, out);
    chooseOption(table, "Word Layer", "In Front", userSettings, out);
    if (!options.fitGiven) {
        out.contain = true;
        out.note += std::string(out.note.empty() ? "" : ", ") + "--fit contain";
    }
    if (!out.note.empty()) out.note = "a photo: " + out.note + " (set any of them to change it)";
    return out;
}

} // namespace render
