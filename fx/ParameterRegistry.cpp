/*
 * Keeps parallel per-parameter vectors indexed by handle. add appends to the descriptors,
 * defaults, values and texts, and finish then sizes the revision, event and display vectors.
 * Before finish, setFloat and setText skip their counting and display returns null. Host calls
 * take unsigned indices and are range-checked; the handle reads in the header are not.
 */
#include "fx/ParameterRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fx {

int32_t ParameterRegistry::add(ParameterDescriptor d, float initialValue, std::string initialText) {
    descriptors.push_back(std::move(d));
    defaults.push_back(initialValue);
    // Copied, not moved, because initialText is moved into texts below.
    defaultTexts.push_back(initialText);
    values.push_back(initialValue);
    texts.push_back(std::move(initialText));
    return static_cast<int32_t>(descriptors.size() - 1);
}

void ParameterRegistry::finish() {
    const size_t n = descriptors.size();
    // assign zeroes as well as sizes, so calling finish again resets every counter.
    textRevisions.assign(n, 0);
    eventCounts.assign(n, 0);
    eventsConsumed.assign(n, 0);
    displays.assign(n, std::string());
}

const ParameterDescriptor* ParameterRegistry::descriptor(uint32_t index) const {
    return index < descriptors.size() ? &descriptors[index] : nullptr;
}

float ParameterRegistry::defaultValue(uint32_t index) const {
    return index < defaults.size() ? defaults[index] : 0.0f;
}

const char* ParameterRegistry::defaultText(uint32_t index) const {
    return index < defaultTexts.size() ? defaultTexts[index].c_str() : nullptr;
}

bool ParameterRegistry::setFloat(uint32_t index, float x) {
    const ParameterDescriptor* d = descriptor(index);
    // NaN and infinite values are refused, leaving the stored value as it was.
    if (!d || !std::isfinite(x)) return false;
    float& stored = values[index];
    switch (d->kind) {
    case ParameterKind::Float:
        stored = std::min(std::max(x, d->minimum), d->maximum);
        break;
    case ParameterKind::Option: {
        const float last = d->options.empty() ? 0.0f : float(d->options.size() - 1);
        // With 4 choices, 7.3 is stored as 3 and 1.4 stays 1.4; display later rounds it.
        stored = x < 0.0f ? 0.0f : std::min(x, last);
        break;
    }
    case ParameterKind::Bool:
        stored = isOn(x) ? 1.0f : 0.0f;
        break;
    case ParameterKind::Event:
        // Only an off-to-on change counts as a press, so a host that repeats 1 counts once.
        if (!isOn(stored) && isOn(x) && index < eventCounts.size()) ++eventCounts[index];
        stored = isOn(x) ? 1.0f : 0.0f;
        break;
    default:
        // The colour channels are clamped to [0, 1].
        stored = std::min(std::max(x, 0.0f), 1.0f);
        break;
    }
    return true;
}

bool ParameterRegistry::setText(uint32_t index, const char* text) {
    const ParameterDescriptor* d = descriptor(index);
    if (!d || d->kind != ParameterKind::Text) return false;
    const char* src = text ? text : "";
    // Text longer than kMaxTextBytes is cut to that many bytes.
    const size_t n = strnlen(src, kMaxTextBytes);
    std::string& stored = texts[index];
    // Identical text leaves the revision alone, so effects that watch textRevision do no extra
    // work.
    if (stored.size() == n && std::memcmp(stored.data(), src, n) == 0) return true;
    stored.assign(src, n);
    if (index < textRevisions.size()) ++textRevisions[index];
    return true;
}

float ParameterRegistry::getFloat(uint32_t index) const {
    return index < values.size() ? values[index] : 0.0f;
}

const char* ParameterRegistry::getText(uint32_t index) const {
    return index < texts.size() ? texts[index].c_str() : nullptr;
}

const char* ParameterRegistry::display(uint32_t index) {
    const ParameterDescriptor* d = descriptor(index);
    if (!d || index >= displays.size()) return nullptr;
    // Each index keeps its own string, so the returned pointer holds until the next display call
    // for that index.
    std::string& out = displays[index];
    const float v = values[index];
    switch (d->kind) {
    case ParameterKind::Option: {
        const int32_t i = optionIndexOf(v);
        // A stored 1.6 rounds to choice 2; an index beyond the choices shows empty.
        out = i >= 0 && size_t(i) < d->options.size() ? d->options[i] : std::string();
        break;
    }
    case ParameterKind::Bool:
    case ParameterKind::Event:
        out = isOn(v) ? "On" : "Off";
        break;
    case ParameterKind::Text:
        out = texts[index];
        break;
    default: {
        char buffer[64];
        // Floats and colour channels show two decimals: 0.456 becomes "0.46".
        std::snprintf(buffer, sizeof buffer, "%.2f", double(v));
        out = buffer;
        break;
    }
    }
    return out.c_str();
}

bool ParameterRegistry::consumeEvent(int32_t handle) {
    if (handle < 0 || size_t(handle) >= eventCounts.size()) return false;
    // However many presses arrived since the last call, this returns true once.
    if (eventCounts[handle] == eventsConsumed[handle]) return false;
    eventsConsumed[handle] = eventCounts[handle];
    return true;
}

} // namespace fx
