/*
 * Stores a plug-in's parameter descriptions in a vector indexed by parameter number, along with
 * input counts and capability flags. Protected setters create entries on demand, so a subclass can
 * declare parameters in any order. Public getters look entries up without creating them, and
 * answer a failure value for an index out of range. Each Param owns its strings, and the getters
 * hand out pointers into them.
 */
#pragma once
// What the host learns about a plug-in's parameters and inputs, kept per
// plug-in object and answered by index with every index checked.
#include "ffgl/FFGL.h"

#include <string>
#include <vector>

typedef FFUInt32 FFResult;

class CFFGLPluginManager {
  public:
    CFFGLPluginManager() = default;
    virtual ~CFFGLPluginManager() = default;

    // Counts every slot up to the highest declared index, including undeclared gaps, which read as
    // unnamed standard parameters with range 0 to 1.
    unsigned GetNumParams() const { return static_cast<unsigned>(params_.size()); }
    // Also true for an undeclared index below the highest declared one.
    bool HasParam(unsigned index) const { return index < params_.size(); }
    /// Each getter answers null, FF_FAIL or false for an index out of range.
    const char* GetParamName(unsigned index) const;
    FFUInt32 GetParamType(unsigned index) const;
    bool IsTextParam(unsigned index) const;
    float GetParamDefault(unsigned index) const;
    const char* GetParamDefaultText(unsigned index) const;
    FFUInt32 GetNumParamElements(unsigned index) const;
    const char* GetParamElementName(unsigned index, unsigned element) const;
    bool GetParamElementValue(unsigned index, unsigned element, float& value) const;
    bool GetParamRange(unsigned index, float& minimum, float& maximum) const;
    const char* GetParamGroup(unsigned index) const;

    unsigned GetMinInputs() const { return minInputs_; }
    unsigned GetMaxInputs() const { return maxInputs_; }
    bool GetTimeSupported() const { return timeSupported_; }
    bool GetTopLeftTextureOrientationSupported() const { return topLeftSupported_; }

  protected:
    // Any setter given an index past the end grows the table to that index plus one.
    void SetParamInfo(unsigned index, const char* name, FFUInt32 type, float defaultValue);
    void SetParamInfo(unsigned index, const char* name, FFUInt32 type, bool defaultValue);
    void SetParamInfo(unsigned index, const char* name, FFUInt32 type, const char* defaultText);
    void SetOptionParamInfo(unsigned index, const char* name, unsigned elementCount,
                            float defaultValue);
    void SetParamElementInfo(unsigned index, unsigned element, const char* name, float value);
    void SetParamRange(unsigned index, float minimum, float maximum);
    void SetParamGroup(unsigned index, const char* group);

    void SetMinInputs(unsigned n) { minInputs_ = n; }
    void SetMaxInputs(unsigned n) { maxInputs_ = n; }
    void SetTimeSupported(bool supported) { timeSupported_ = supported; }
    void SetTopLeftTextureOrientationSupported(bool s) { topLeftSupported_ = s; }

  private:
    struct Element {
        std::string name;
        float value = 0.0f;
    };
    // What an undeclared or partly declared slot reports: standard type, default 0, range 0 to 1,
    // no group and no elements.
    struct Param {
        std::string name;
        FFUInt32 type = FF_TYPE_STANDARD;
        float defaultValue = 0.0f;
        std::string defaultText;
        float minimum = 0.0f;
        float maximum = 1.0f;
        std::string group;
        std::vector<Element> elements;
    };
    // slot grows the table and returns the entry; find never grows it and returns null past the
    // end.
    Param& slot(unsigned index);
    const Param* find(unsigned index) const;

    std::vector<Param> params_;
    unsigned minInputs_ = 0;
    unsigned maxInputs_ = 0;
    bool timeSupported_ = false;
    bool topLeftSupported_ = false;
};
