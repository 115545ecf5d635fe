#pragma once
// The plug-in's static identity, constructed at library start-up; the
// dispatcher answers information queries from it and creates instances with it.
#include "ffgl/FFGLPlugin.h"

typedef FFResult (*FPCREATEINSTANCEGL)(CFFGLPlugin** outInstance);

class CFFGLPluginInfo {
  public:
    CFFGLPluginInfo(FPCREATEINSTANCEGL factory, const char* uniqueId, const char* name,
                    unsigned apiMajor, unsigned apiMinor, unsigned pluginMajor,
                    unsigned pluginMinor, unsigned pluginType, const char* description,
                    const char* about, unsigned extendedDataSize = 0,
                    const void* extendedData = nullptr);
    CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
    CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

    const PluginInfoStruct* GetPluginInfo() const { return &info_; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extended_; }
    /// Runs the factory; FF_FAIL (and no instance) when it fails or throws.
    FFResult CreateInstance(CFFGLPlugin** outInstance) const;

    /// The library's registered information, or null before start-up registered one.
    static const CFFGLPluginInfo* Current();

  private:
    FPCREATEINSTANCEGL factory_;
    PluginInfoStruct info_{};
    PluginExtendedInfoStruct extended_{};
};
