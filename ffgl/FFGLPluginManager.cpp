/*
 * Implements the parameter store over params_. Every setter goes through slot, which grows the
 * vector, and every getter goes through find, which only reads. A later SetParamInfo on the same
 * index rewrites the name, type and default value but keeps the range, group, elements and default
 * text, so one parameter can be declared across several calls.
 */
#include "ffgl/FFGLPluginManager.h"

CFFGLPluginManager::Param& CFFGLPluginManager::slot(unsigned index) {
    // For example, an empty table given index 3 grows to four slots, and slots 0 to 2 keep Param
    // defaults.
    if (index >= params_.size()) params_.resize(index + 1);
    return params_[index];
}

const CFFGLPluginManager::Param* CFFGLPluginManager::find(unsigned index) const {
    return index < params_.size() ? &params_[index] : nullptr;
}

void CFFGLPluginManager::SetParamInfo(unsigned index, const char* name, FFUInt32 type,
                                      float defaultValue) {
    Param& p = slot(index);
    // A null name is stored as an empty string, so an existing slot never reports a null name.
    p.name = name ? name : "";
    p.type = type;
    p.defaultValue = defaultValue;
}

void CFFGLPluginManager::SetParamInfo(unsigned index, const char* name, FFUInt32 type,
                                      bool defaultValue) {
    // true becomes 1.0 and false becomes 0.0, the float form used for every non-text kind.
    SetParamInfo(index, name, type, defaultValue ? 1.0f : 0.0f);
}

void CFFGLPluginManager::SetParamInfo(unsigned index, const char* name, FFUInt32 type,
                                      const char* defaultText) {
    // The type passes through unchanged, so this overload does not by itself make the parameter a
    // text kind; the float default is reset to 0.
    SetParamInfo(index, name, type, 0.0f);
    // Indexing is valid here because the call above created the slot.
    params_[index].defaultText = defaultText ? defaultText : "";
}

void CFFGLPluginManager::SetOptionParamInfo(unsigned index, const char* name, unsigned elementCount,
                                            float defaultValue) {
    SetParamInfo(index, name, FF_TYPE_OPTION, defaultValue);
    // Replaces any existing elements with elementCount empty ones, each named "" with value 0.
    // SetParamElementInfo calls for this index must therefore come after this call, or their work
    // is lost.
    params_[index].elements.assign(elementCount, Element{});
}

void CFFGLPluginManager::SetParamElementInfo(unsigned index, unsigned element, const char* name,
                                             float value) {
    Param& p = slot(index);
    // For example, setting element 5 on a two-element list grows it to six, leaving elements 2 to
    // 4 empty.
    if (element >= p.elements.size()) p.elements.resize(element + 1);
    p.elements[element] = Element{name ? name : "", value};
}

void CFFGLPluginManager::SetParamRange(unsigned index, float minimum, float maximum) {
    Param& p = slot(index);
    p.minimum = minimum;
    p.maximum = maximum;
}

void CFFGLPluginManager::SetParamGroup(unsigned index, const char* group) {
    slot(index).group = group ? group : "";
}

const char* CFFGLPluginManager::GetParamName(unsigned index) const {
    const Param* p = find(index);
    // The pointer belongs to the stored std::string. A later setter that grows params_ or rewrites
    // this name can invalidate it.
    return p ? p->name.c_str() : nullptr;
}

FFUInt32 CFFGLPluginManager::GetParamType(unsigned index) const {
    const Param* p = find(index);
    return p ? p->type : FF_FAIL;
}

bool CFFGLPluginManager::IsTextParam(unsigned index) const {
    const Param* p = find(index);
    return p && (p->type == FF_TYPE_TEXT || p->type == FF_TYPE_FILE);
}

float CFFGLPluginManager::GetParamDefault(unsigned index) const {
    const Param* p = find(index);
    return p ? p->defaultValue : 0.0f;
}

const char* CFFGLPluginManager::GetParamDefaultText(unsigned index) const {
    const Param* p = find(index);
    return p ? p->defaultText.c_str() : nullptr;
}

FFUInt32 CFFGLPluginManager::GetNumParamElements(unsigned index) const {
    const Param* p = find(index);
    // Answers 0 for a parameter with no elements, and FF_FAIL only for an index out of range.
    return p ? static_cast<FFUInt32>(p->elements.size()) : FF_FAIL;
}

const char* CFFGLPluginManager::GetParamElementName(unsigned index, unsigned element) const {
    const Param* p = find(index);
    return p && element < p->elements.size() ? p->elements[element].name.c_str() : nullptr;
}

bool CFFGLPluginManager::GetParamElementValue(unsigned index, unsigned element,
                                              float& value) const {
    const Param* p = find(index);
    if (!p || element >= p->elements.size()) return false;
    value = p->elements[element].value;
    return true;
}

bool CFFGLPluginManager::GetParamRange(unsigned index, float& minimum, float& maximum) const {
    const Param* p = find(index);
    if (!p) return false;
    minimum = p->minimum;
    maximum = p->maximum;
    return true;
}

const char* CFFGLPluginManager::GetParamGroup(unsigned index) const {
    const Param* p = find(index);
    return p ? p->group.c_str() : nullptr;
}
