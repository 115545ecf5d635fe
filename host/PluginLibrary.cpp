/*
 * Loads a plug-in file with the platform loader, finds plugMain and routes every query through it;
 * attach uses a function already in the process instead. close sends FF_DEINITIALISE before
 * unloading and resets both members. open and attach call close first, so a library holds at most
 * one plug-in. identity and parameters build host-side records from the information codes,
 * treating null strings as empty and an FF_FAIL count as none.
 */
#include "host/PluginLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>

namespace host {

const char* parameterTypeName(uint32_t type) {
    switch (type) {
    case FF_TYPE_BOOLEAN:
        return "boolean";
    case FF_TYPE_EVENT:
        return "event";
    case FF_TYPE_RED:
        return "red";
    case FF_TYPE_GREEN:
        return "green";
    case FF_TYPE_BLUE:
        return "blue";
    case FF_TYPE_STANDARD:
        return "standard";
    case FF_TYPE_OPTION:
        return "option";
    case FF_TYPE_INTEGER:
        return "integer";
    case FF_TYPE_FILE:
        return "file";
    case FF_TYPE_TEXT:
        return "text";
    default:
        // Unlisted type codes get "unknown" rather than null, so callers can print the result
        // directly.
        return "unknown";
    }
}

PluginLibrary::~PluginLibrary() {
    close();
}

bool PluginLibrary::open(const std::string& path, std::string& error) {
    close();
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    handle_ = module;
    // Through void*: FARPROC's own function type would trip -Wcast-function-type.
    main_ = reinterpret_cast<FF_Main_FuncPtr>(
        reinterpret_cast<void*>(GetProcAddress(module, "plugMain")));
#else
    // RTLD_NOW resolves all symbols at load, so a missing one fails here; RTLD_LOCAL keeps the
    // plug-in's symbols out of symbol resolution for libraries loaded later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    main_ = reinterpret_cast<FF_Main_FuncPtr>(dlsym(handle_, "plugMain"));
#endif
    if (!main_) {
        error = path + " exports no plugMain";
        // main_ is null here, so close unloads the file without sending deinitialise.
        close();
        return false;
    }
    return true;
}

void PluginLibrary::attach(FF_Main_FuncPtr main) {
    close();
    // handle_ stays null, so close will deinitialise an attached plug-in but never unload
    // anything.
    main_ = main;
}

void PluginLibrary::close() {
    // As hosts do: the plug-in frees its prototype before it is unloaded.
    if (main_) callValue(FF_DEINITIALISE, 0);
    if (handle_) {
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    handle_ = nullptr;
    main_ = nullptr;
}

FFMixed PluginLibrary::call(FFUInt32 code, FFMixed input, FFInstanceID instance) const {
    // Precondition: open or attach has succeeded, since main_ is called without a check.
    return main_(code, input, instance);
}

FFMixed PluginLibrary::callValue(FFUInt32 code, FFUInt32 value, FFInstanceID instance) const {
    FFMixed in;
    // PointerValue is zeroed first so the pointer-sized union holds only the value.
    in.PointerValue = nullptr;
    in.UIntValue = value;
    return call(code, in, instance);
}

FFMixed PluginLibrary::callPointer(FFUInt32 code, const void* pointer,
                                   FFInstanceID instance) const {
    FFMixed in;
    in.PointerValue = const_cast<void*>(pointer);
    return call(code, in, instance);
}

bool PluginLibrary::identity(PluginIdentity& out) const {
    const auto* info = static_cast<const PluginInfoStruct*>(callValue(FF_GET_INFO, 0).PointerValue);
    const auto* ext = static_cast<const PluginExtendedInfoStruct*>(
        callValue(FF_GET_EXTENDED_INFO, 0).PointerValue);
    if (!info || !ext) return false;
    // The id and name fields are fixed arrays that may lack a terminator, so strnlen caps them at
    // 4 and 16 bytes.
    out.uniqueId.assign(info->PluginUniqueID, strnlen(info->PluginUniqueID, 4));
    out.name.assign(info->PluginName, strnlen(info->PluginName, 16));
    out.apiMajor = info->APIMajorVersion;
    out.apiMinor = info->APIMinorVersion;
    out.type = info->PluginType;
    out.versionMajor = ext->PluginMajorVersion;
    out.versionMinor = ext->PluginMinorVersion;
    out.description = ext->Description ? ext->Description : "";
    out.about = ext->About ? ext->About : "";
    return true;
}

std::vector<ParameterInfo> PluginLibrary::parameters() const {
    std::vector<ParameterInfo> result;
    const FFUInt32 count = callValue(FF_GET_NUM_PARAMETERS, 0).UIntValue;
    // A count of FF_FAIL means the plug-in gave none, and the result stays empty.
    if (count == FF_FAIL) return result;
    for (FFUInt32 i = 0; i < count; ++i) {
        ParameterInfo p;
        p.index = i;
        const auto* name =
            static_cast<const char*>(callValue(FF_GET_PARAMETER_NAME, i).PointerValue);
        p.name = name ? name : "";
        p.type = callValue(FF_GET_PARAMETER_TYPE, i).UIntValue;
        const FFMixed def = callValue(FF_GET_PARAMETER_DEFAULT, i);
        // Text and file defaults come back as a string pointer, every other type as float bits.
        if (p.isText()) {
            const auto* text = static_cast<const char*>(def.PointerValue);
            p.defaultText = text ? text : "";
        } else {
            p.defaultValue = ffBitsFloat(def.UIntValue);
        }
        // The range starts as 0 to 1 and is kept when the plug-in does not answer FF_SUCCESS.
        GetRangeStruct range{i, {0.0f, 1.0f}};
        if (callPointer(FF_GET_RANGE, &range).UIntValue == FF_SUCCESS) {
            p.minimum = range.range.min;
            p.maximum = range.range.max;
        }
        char group[256] = {};
        // One byte is held back from the size given, so the zeroed buffer stays terminated even if
        // the plug-in fills it.
        GetParamGroupStruct query{i, {group, sizeof group - 1}};
        if (callPointer(FF_GET_PARAMETER_GROUP, &query).UIntValue == FF_SUCCESS) p.group = group;
        if (p.type == FF_TYPE_OPTION) {
            const FFUInt32 n = callValue(FF_GET_NUM_PARAMETER_ELEMENTS, i).UIntValue;
            // A count of FF_FAIL ends the loop at once, leaving no options.
            for (FFUInt32 e = 0; n != FF_FAIL && e < n; ++e) {
                GetParameterElementNameStruct q{i, e};
                const auto* en = static_cast<const char*>(
                    callPointer(FF_GET_PARAMETER_ELEMENT_NAME, &q).PointerValue);
                p.optionNames.push_back(en ? en : "");
                // Each option value comes back as float bits, read with the same element query as
                // the name.
                p.optionValues.push_back(
                    ffBitsFloat(callPointer(FF_GET_PARAMETER_ELEMENT_VALUE, &q).UIntValue));
            }
        }
        result.push_back(std::move(p));
    }
    return result;
}

} // namespace host
