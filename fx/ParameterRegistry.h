#pragma once
// The plug-in's own typed model of its host-visible parameters: kinds,
// ranges, current values and texts, text revisions and event counts.
#include <cstdint>
#include <string>
#include <vector>

namespace fx {

enum class ParameterKind : int32_t {
    Float = 0,
    Option = 1,
    Bool = 2,
    Event = 3,
    Text = 4,
    ColorRed = 5,
    ColorGreen = 6,
    ColorBlue = 7,
};

struct ParameterDescriptor {
    ParameterKind kind = ParameterKind::Float;
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::vector<std::string> options;
    std::string group = ""; // the host's heading for it; empty for none
};

struct Rgb {
    float r, g, b;
};

/// The option a stored option value chooses: the value rounded half up.
inline int32_t optionIndexOf(float value) {
    return static_cast<int32_t>(value + 0.5f);
}
/// Whether a stored bool value is on.
inline bool isOn(float value) {
    return value > 0.5f;
}

class ParameterRegistry {
  public:
    static constexpr size_t kMaxTextBytes = 4096;

    /// Appends one parameter; its initial value and text are also its defaults. Returns its handle.
    int32_t add(ParameterDescriptor descriptor, float initialValue, std::string initialText);
    /// Sizes the counters once the last parameter was added.
    void finish();

    size_t count() const { return descriptors.size(); }
    const ParameterDescriptor* descriptor(uint32_t index) const;
    /// The value and text a parameter starts with; 0 and null for an index out of range.
    float defaultValue(uint32_t index) const;
    const char* defaultText(uint32_t index) const;

    // Host-facing operations; false for an index out of range or a value refused.
    bool setFloat(uint32_t index, float x);
    bool setText(uint32_t index, const char* text);
    float getFloat(uint32_t index) const;
    const char* getText(uint32_t index) const;
    const char* display(uint32_t index);

    // Effect-facing reads by handle.
    float value(int32_t handle) const { return values[handle]; }
    const std::string& text(int32_t handle) const { return texts[handle]; }
    uint64_t textRevision(int32_t handle) const { return textRevisions[handle]; }
    bool consumeEvent(int32_t handle);

    std::vector<ParameterDescriptor> descriptors;
    std::vector<float> defaults;
    std::vector<std::string> defaultTexts;
    std::vector<float> values;
    std::vector<std::string> texts;
    std::vector<uint64_t> textRevisions;
    std::vector<int32_t> eventCounts;
    std::vector<int32_t> eventsConsumed;
    std::vector<std::string> displays;
};

} // namespace fx
