#include "ffgl/Dispatcher.h"

#include "ffgl/FFGLPluginInfo.h"
#include "fx/gl/GlFunctions.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace ffgl {
namespace {

CFFGLPlugin* gPrototype = nullptr;
std::mutex gPrototypeMutex; // hosts may query from several threads at start-up
FFLogCallback gLogCallback = nullptr;

// Instances handed to the host; a pointer not in here is refused, so a stale
// or foreign instance pointer is never dereferenced.
std::mutex gInstancesMutex;
std::unordered_set<const void*> gInstances;

// Entry points are loaded once per process; a failed load is final.
bool gGlTried = false;
bool gGlLoaded = false;

FFMixed uintResult(FFUInt32 value) {
    FFMixed r;
    r.PointerValue = nullptr;
    r.UIntValue = value;
    return r;
}

FFMixed pointerResult(const void* p) {
    FFMixed r;
    r.PointerValue = const_cast<void*>(p);
    return r;
}

FFMixed floatResult(float f) {
    return uintResult(ffFloatBits(f));
}
FFMixed fail() {
    return uintResult(FF_FAIL);
}

CFFGLPlugin* prototype() {
    std::lock_guard<std::mutex> lock(gPrototypeMutex);
    if (!gPrototype) {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Current();
        if (!info || info->CreateInstance(&gPrototype) != FF_SUCCESS) gPrototype = nullptr;
    }
    return gPrototype;
}

void destroyPrototype() {
    std::lock_guard<std::mutex> lock(gPrototypeMutex);
    delete gPrototype;
    gPrototype = nullptr;
}

CFFGLPlugin* liveInstance(FFInstanceID id) {
    if (!id) return nullptr;
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    return gInstances.count(id) ? static_cast<CFFGLPlugin*>(id) : nullptr;
}

void forgetInstance(CFFGLPlugin* plugin) {
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    gInstances.erase(plugin);
}

bool loadGlOnce() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!gGlTried) {
        gGlTried = true;
        gGlLoaded = fx::loadGlFunctions() == 0;
    }
    return gGlLoaded;
}

bool applyDefaults(CFFGLPlugin& plugin) {
    for (unsigned i = 0; i < plugin.GetNumParams(); ++i) {
        const FFResult r = plugin.IsTextParam(i)
                               ? plugin.SetTextParameter(i, plugin.GetParamDefaultText(i))
                               : plugin.SetFloatParameter(i, plugin.GetParamDefault(i));
        if (r != FF_SUCCESS) return false;
    }
    return true;
}

FFMixed instantiate(const FFGLViewportStruct* viewport) {
    if (!viewport || !prototype()) return fail();
    CFFGLPlugin* plugin = nullptr;
    if (CFFGLPluginInfo::Current()->CreateInstance(&plugin) != FF_SUCCESS) return fail();
    if (!applyDefaults(*plugin) || !loadGlOnce()) {
        delete plugin;
        return fail();
    }
    if (plugin->InitGL(viewport) != FF_SUCCESS) {
        plugin->DeInitGL();
        delete plugin;
        return fail();
    }
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    gInstances.insert(plugin);
    return pointerResult(plugin);
}

FFMixed deinstantiate(CFFGLPlugin* plugin) {
    forgetInstance(plugin);
    if (plugin->connected) plugin->Disconnect();
    plugin->DeInitGL();
    delete plugin;
    return uintResult(FF_SUCCESS);
}

FFMixed processFrame(CFFGLPlugin* plugin, const ProcessOpenGLStruct* frame) {
    if (!plugin->connected) {
        if (plugin->Connect() != FF_SUCCESS) return fail();
        plugin->connected = true;
    }
    return uintResult(plugin->ProcessOpenGL(frame));
}

FFMixed setParameter(CFFGLPlugin* plugin, const SetParameterStruct* set) {
    if (!set || !plugin->HasParam(set->ParameterNumber)) return fail();
    const unsigned index = set->ParameterNumber;
    if (plugin->IsTextParam(index))
        return uintResult(plugin->SetTextParameter(
            index, static_cast<const char*>(set->NewParameterValue.PointerValue)));
    return uintResult(
        plugin->SetFloatParameter(index, ffBitsFloat(set->NewParameterValue.UIntValue)));
}

FFMixed getParameter(CFFGLPlugin* plugin, unsigned index) {
    if (!plugin->HasParam(index)) return fail();
    if (plugin->IsTextParam(index)) return pointerResult(plugin->GetTextParameter(index));
    return floatResult(plugin->GetFloatParameter(index));
}

FFMixed capability(CFFGLPlugin* proto, FFUInt32 cap) {
    switch (cap) {
    case FF_CAP_SET_TIME:
        return uintResult(proto->GetTimeSupported() ? 1 : 0);
    case FF_CAP_MINIMUM_INPUT_FRAMES:
        return uintResult(proto->GetMinInputs());
    case FF_CAP_MAXIMUM_INPUT_FRAMES:
        return uintResult(proto->GetMaxInputs());
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
        return uintResult(proto->GetTopLeftTextureOrientationSupported() ? 1 : 0);
    default:
        return uintResult(0);
    }
}

FFMixed parameterGroup(CFFGLPlugin* proto, GetParamGroupStruct* query) {
    if (!query || query->stringBuffer.maxToWrite == 0 || !query->stringBuffer.address)
        return fail();
    const char* group = proto->GetParamGroup(query->parameterNumber);
    if (!group) return fail();
    const size_t n = std::min<size_t>(std::strlen(group), query->stringBuffer.maxToWrite);
    std::memcpy(query->stringBuffer.address, group, n);
    return uintResult(FF_SUCCESS);
}

FFMixed elementValue(CFFGLPlugin* proto, const GetParameterElementValueStruct* q) {
    float value = 0.0f;
    if (!q || !proto->GetParamElementValue(q->ParameterNumber, q->ElementNumber, value))
        return fail();
    return floatResult(value);
}

FFMixed range(CFFGLPlugin* proto, GetRangeStruct* query) {
    if (!query) return fail();
    float lo = 0.0f, hi = 0.0f;
    if (!proto->GetParamRange(query->parameterNumber, lo, hi)) return fail();
    query->range.min = lo;
    query->range.max = hi;
    return uintResult(FF_SUCCESS);
}

// Calls answered from the plug-in as a whole or its prototype.
bool dispatchGlobal(FFUInt32 code, FFMixed input, FFMixed& out) {
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Current();
    switch (code) {
    case FF_GET_INFO:
        out = info ? pointerResult(info->GetPluginInfo()) : fail();
        return true;
    case FF_GET_EXTENDED_INFO:
        out = info ? pointerResult(info->GetPluginExtendedInfo()) : fail();
        return true;
    case FF_INITIALISE_V2:
        out = uintResult(prototype() ? FF_SUCCESS : FF_FAIL);
        return true;
    case FF_DEINITIALISE:
        destroyPrototype();
        out = uintResult(FF_SUCCESS);
        return true;
    case FF_INSTANTIATE_GL:
        out = instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
        return true;
    case FF_GET_THUMBNAIL:
        out = fail();
        return true;
    default:
        break;
    }

    const bool pointerAnswer = code == FF_GET_PARAMETER_NAME || code == FF_GET_PLUGIN_SHORT_NAME ||
                               code == FF_GET_PARAMETER_ELEMENT_NAME;
    CFFGLPlugin* proto = nullptr;
    switch (code) {
    case FF_GET_NUM_PARAMETERS:
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PARAMETER_DEFAULT:
    case FF_GET_PLUGIN_CAPS:
    case FF_GET_PARAMETER_TYPE:
    case FF_GET_NUM_PARAMETER_ELEMENTS:
    case FF_GET_PARAMETER_USAGE:
    case FF_GET_PLUGIN_SHORT_NAME:
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_PARAMETER_ELEMENT_VALUE:
    case FF_GET_RANGE:
    case FF_GET_PARAMETER_VISIBILITY:
    case FF_GET_PARAMETER_GROUP:
        proto = prototype();
        if (!proto) {
            out = pointerAnswer ? pointerResult(nullptr) : fail();
            return true;
        }
        break;
    default:
        return false;
    }

    const unsigned index = input.UIntValue;
    switch (code) {
    case FF_GET_NUM_PARAMETERS:
        out = uintResult(proto->GetNumParams());
        break;
    case FF_GET_PARAMETER_NAME:
        out = pointerResult(proto->GetParamName(index));
        break;
    case FF_GET_PARAMETER_DEFAULT:
        if (!proto->HasParam(index))
            out = fail();
        else if (proto->IsTextParam(index))
            out = pointerResult(proto->GetParamDefaultText(index));
        else
            out = floatResult(proto->GetParamDefault(index));
        break;
    case FF_GET_PLUGIN_CAPS:
        out = capability(proto, index);
        break;
    case FF_GET_PARAMETER_TYPE:
        out = uintResult(proto->GetParamType(index));
        break;
    case FF_GET_NUM_PARAMETER_ELEMENTS:
        out = uintResult(proto->GetNumParamElements(index));
        break;
    case FF_GET_PARAMETER_USAGE:
        out = uintResult(proto->HasParam(index) ? 0 : FF_FAIL);
        break;
    case FF_GET_PLUGIN_SHORT_NAME:
        out = pointerResult(proto->GetShortName());
        break;
    case FF_GET_PARAMETER_ELEMENT_NAME: {
        const auto* q = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
        out = pointerResult(q ? proto->GetParamElementName(q->ParameterNumber, q->ElementNumber)
                              : nullptr);
        break;
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE:
        out = elementValue(proto,
                           static_cast<const GetParameterElementValueStruct*>(input.PointerValue));
        break;
    case FF_GET_RANGE:
        out = range(proto, static_cast<GetRangeStruct*>(input.PointerValue));
        break;
    case FF_GET_PARAMETER_VISIBILITY:
        out = uintResult(proto->HasParam(index) ? 1 : FF_FAIL);
        break;
    case FF_GET_PARAMETER_GROUP:
        out = parameterGroup(proto, static_cast<GetParamGroupStruct*>(input.PointerValue));
        break;
    default:
        break;
    }
    return true;
}

// Calls on one live instance.
FFMixed dispatchInstance(FFUInt32 code, FFMixed input, CFFGLPlugin* plugin) {
    switch (code) {
    case FF_GET_PARAMETER_DISPLAY:
        return pointerResult(plugin->GetParameterDisplay(input.UIntValue));
    case FF_SET_PARAMETER:
        return setParameter(plugin, static_cast<const SetParameterStruct*>(input.PointerValue));
    case FF_GET_PARAMETER:
        return getParameter(plugin, input.UIntValue);
    case FF_GET_INPUT_STATUS:
        return uintResult(plugin->GetInputStatus(input.UIntValue));
    case FF_PROCESS_OPENGL:
        return processFrame(plugin, static_cast<const ProcessOpenGLStruct*>(input.PointerValue));
    case FF_DEINSTANTIATE_GL:
        return deinstantiate(plugin);
    case FF_SET_TIME: {
        const auto* seconds = static_cast<const double*>(input.PointerValue);
        return seconds ? uintResult(plugin->SetTime(*seconds)) : fail();
    }
    case FF_CONNECT:
        return uintResult(plugin->Connect());
    case FF_DISCONNECT:
        return uintResult(plugin->Disconnect());
    case FF_RESIZE:
        return uintResult(
            plugin->Resize(static_cast<const FFGLViewportStruct*>(input.PointerValue)));
    case FF_SET_BEAT_INFO: {
        const auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        if (!beat) return fail();
        plugin->SetBeatInfo(beat->bpm, beat->barPhase);
        return uintResult(FF_SUCCESS);
    }
    case FF_SET_HOST_INFO: {
        const auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        if (!host) return fail();
        plugin->SetHostInfo(host->name, host->version);
        return uintResult(FF_SUCCESS);
    }
    case FF_SET_SAMPLE_RATE:
        plugin->SetSampleRate(input.UIntValue);
        return uintResult(FF_SUCCESS);
    case FF_GET_PARAMETER_EVENTS: {
        // This plug-in never changes its own parameters, so there is never an event.
        auto* events = static_cast<GetParamEventsStruct*>(input.PointerValue);
        if (!events) return fail();
        events->numEvents = 0;
        return uintResult(FF_SUCCESS);
    }
    case FF_ENABLE_PLUGIN_CAP:
        return uintResult(input.UIntValue == FF_CAP_SET_TIME && plugin->GetTimeSupported()
                              ? FF_SUCCESS
                              : FF_FAIL);
    // Option values are fixed by the plug-in; a host cannot rename or revalue them.
    case FF_SET_PARAMETER_ELEMENT_VALUE:
        return fail();
    default:
        return fail();
    }
}

bool isInstanceCall(FFUInt32 code) {
    switch (code) {
    case FF_GET_PARAMETER_DISPLAY:
    case FF_SET_PARAMETER:
    case FF_GET_PARAMETER:
    case FF_GET_INPUT_STATUS:
    case FF_PROCESS_OPENGL:
    case FF_DEINSTANTIATE_GL:
    case FF_SET_TIME:
    case FF_CONNECT:
    case FF_DISCONNECT:
    case FF_RESIZE:
    case FF_SET_BEAT_INFO:
    case FF_SET_HOST_INFO:
    case FF_SET_SAMPLE_RATE:
    case FF_GET_PARAMETER_EVENTS:
    case FF_ENABLE_PLUGIN_CAP:
    case FF_SET_PARAMETER_ELEMENT_VALUE:
        return true;
    default:
        return false;
    }
}

} // namespace

FFMixed dispatch(FFUInt32 functionCode, FFMixed input, FFInstanceID instance) {
    try {
        FFMixed out = fail();
        if (dispatchGlobal(functionCode, input, out)) return out;
        if (!isInstanceCall(functionCode)) return fail();
        CFFGLPlugin* plugin = liveInstance(instance);
        if (!plugin) return fail();
        return dispatchInstance(functionCode, input, plugin);
    } catch (...) {
        return fail();
    }
}

void setLogCallback(FFLogCallback callback) {
    gLogCallback = callback;
}

void resetGlLoadingForTesting() {
    gGlTried = false;
    gGlLoaded = false;
}

} // namespace ffgl
