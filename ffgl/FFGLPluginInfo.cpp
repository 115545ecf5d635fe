/*
 * Holds the plug-in's identity records and factory, and registers the most recently constructed
 * CFFGLPluginInfo in a file-local pointer that Current returns. CreateInstance wraps the factory
 * so the caller always ends with either a live instance and FF_SUCCESS, or null and FF_FAIL.
 */
#include "ffgl/FFGLPluginInfo.h"

#include <algorithm>
#include <cstring>

namespace {
const CFFGLPluginInfo* gCurrent = nullptr;

// Copies up to `size` characters; the rest of the field stays zero.
void copyField(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    // A text as long as the field or longer fills it with no terminating zero. For example, a
    // 4-character ID fills PluginUniqueID exactly.
    if (text) std::memcpy(field, text, std::min(size, std::strlen(text)));
}
} // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FPCREATEINSTANCEGL factory, const char* uniqueId, const char* name,
                                 unsigned apiMajor, unsigned apiMinor, unsigned pluginMajor,
                                 unsigned pluginMinor, unsigned pluginType, const char* description,
                                 const char* about, unsigned extendedDataSize,
                                 const void* extendedData)
    : factory_(factory) {
    info_.APIMajorVersion = apiMajor;
    info_.APIMinorVersion = apiMinor;
    copyField(info_.PluginUniqueID, sizeof info_.PluginUniqueID, uniqueId);
    copyField(info_.PluginName, sizeof info_.PluginName, name);
    info_.PluginType = pluginType;
    extended_.PluginMajorVersion = pluginMajor;
    extended_.PluginMinorVersion = pluginMinor;
    extended_.Description = description;
    extended_.About = about;
    extended_.FreeFrameExtendedDataSize = extendedDataSize;
    // The block stays owned by the caller; const is dropped only to fit the record's field.
    extended_.FreeFrameExtendedDataBlock = const_cast<void*>(extendedData);
    gCurrent = this;
}

FFResult CFFGLPluginInfo::CreateInstance(CFFGLPlugin** outInstance) const {
    if (!outInstance) return FF_FAIL;
    *outInstance = nullptr;
    try {
        if (factory_(outInstance) == FF_SUCCESS && *outInstance) return FF_SUCCESS;
    } catch (...) {
    }
    // Reached on a failing result, a null instance or an exception. An instance the factory made
    // before failing or throwing is deleted here; if none was made, the pointer is still null from
    // the reset above, and deleting null does nothing.
    delete *outInstance;
    *outInstance = nullptr;
    return FF_FAIL;
}

const CFFGLPluginInfo* CFFGLPluginInfo::Current() {
    return gCurrent;
}
