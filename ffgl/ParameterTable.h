#pragma once
// What the dispatcher asks a plug-in object about its parameters. The object
// answers from its own model every time; the FFGL layer keeps no copy.
#include "ffgl/FFGL.h"

typedef FFUInt32 FFResult;

namespace ffgl {

/// One parameter as a host sees it; the texts belong to the plug-in object.
struct ParameterInfo {
    const char* name = "";
    FFUInt32 type = FF_TYPE_STANDARD;
    float defaultValue = 0.0f;    // non-text kinds
    const char* defaultText = ""; // text kinds
    float minimum = 0.0f;
    float maximum = 1.0f;
    const char* group = ""; // empty: no group
    FFUInt32 elementCount = 0;
};

/// Text and file parameters travel as char*, every other kind as float bits.
inline bool isTextType(FFUInt32 type) {
    return type == FF_TYPE_TEXT || type == FF_TYPE_FILE;
}

class ParameterTable {
  public:
    virtual ~ParameterTable() = default;

    virtual unsigned GetNumParams() const = 0;
    /// False, and `info` untouched, for an index out of range.
    virtual bool GetParamInfo(unsigned index, ParameterInfo& info) const = 0;
    /// An option element's name and value; false for a parameter or element out of range.
    virtual bool GetParamElement(unsigned index, unsigned element, const char*& name,
                                 float& value) const = 0;

    /// Null for an index out of range.
    virtual const char* GetParameterDisplay(unsigned index) = 0;
    /// FF_FAIL for an index out of range or a value refused.
    virtual FFResult SetFloatParameter(unsigned index, float value) = 0;
    virtual FFResult SetTextParameter(unsigned index, const char* text) = 0;
    /// 0 for an index out of range.
    virtual float GetFloatParameter(unsigned index) = 0;
    /// Null for an index out of range.
    virtual const char* GetTextParameter(unsigned index) = 0;
};

} // namespace ffgl
