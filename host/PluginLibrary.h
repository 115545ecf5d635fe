#pragma once
// A plug-in file loaded the way a host loads it: only plugMain is called.
#include "ffgl/FFGL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct PluginIdentity {
    std::string uniqueId; // 4 characters
    std::string name;     // up to 16 characters
    uint32_t apiMajor = 0, apiMinor = 0, type = 0;
    uint32_t versionMajor = 0, versionMinor = 0;
    std::string description, about;
};

struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 0;
    float defaultValue = 0.0f; // non-text kinds
    std::string defaultText;   // text kinds
    float minimum = 0.0f, maximum = 1.0f;
    std::string group;
    std::vector<std::string> optionNames;
    std::vector<float> optionValues;

    bool isText() const { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }
};

/// Human-readable FFGL parameter type ("standard", "option", ...).
const char* parameterTypeName(uint32_t type);

class PluginLibrary {
  public:
    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    /// Loads the file and finds plugMain; false with a message.
    bool open(const std::string& path, std::string& error);
    /// Uses an entry point already in this process (a plug-in linked into a test).
    void attach(FF_Main_FuncPtr main);
    void close();
    bool isOpen() const { return main_ != nullptr; }

    FFMixed call(FFUInt32 code, FFMixed input, FFInstanceID instance = nullptr) const;
    FFMixed callValue(FFUInt32 code, FFUInt32 value, FFInstanceID instance = nullptr) const;
    FFMixed callPointer(FFUInt32 code, const void* pointer, FFInstanceID instance = nullptr) const;

    /// Information records (codes 0 and 13); false when the plug-in gives none.
    bool identity(PluginIdentity& out) const;
    /// The parameter table as the prototype reports it (codes 4, 5, 6, 15, 31, 35, 36, 41, 50).
    std::vector<ParameterInfo> parameters() const;
    FFUInt32 capability(FFUInt32 cap) const { return callValue(FF_GET_PLUGIN_CAPS, cap).UIntValue; }

  private:
    void* handle_ = nullptr;
    FF_Main_FuncPtr main_ = nullptr;
};

} // namespace host
