/*
 * Turns each FFGL function code the host sends into a call on a plug-in object. dispatch finds the
 * code's row in kCalls, which says whether the call needs no object, the shared prototype (made on
 * first need) or a live instance the host passes. target fetches that object, and a missing object
 * or a null record pointer is refused before any handler runs. Instances enter gInstances only
 * when instantiate fully succeeds and leave it before deinstantiate deletes them, so Instance
 * calls only use pointers this dispatcher handed out. GL entry points load on the first
 * instantiation, and any exception becomes FF_FAIL.
 */
#include "ffgl/Dispatcher.h"

#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/Hooks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_set>

namespace ffgl {
namespace {

// Answers parameter and capability questions before the host has made any instance; built lazily
// by prototype() and deleted by deinitialise, both under gPrototypeMutex.
CFFGLPlugin* gPrototype = nullptr;
std::mutex gPrototypeMutex; // hosts may query from several threads at start-up

// Instances handed to the host; a pointer not in here is refused, so a stale
// or foreign instance pointer is never dereferenced.
std::mutex gInstancesMutex;
// Holds exactly the pointers instantiate returned and deinstantiate has not yet removed;
// liveInstance checks membership under gInstancesMutex.
std::unordered_set<const void*> gInstances;

// Entry points are loaded once per process; a failed load is final.
bool gGlTried = false;
// Meaningful only once gGlTried is set; loadGlOnce reads and writes both under its own mutex.
bool gGlLoaded = false;

FFMixed uintResult(FFUInt32 value) {
    FFMixed r;
    // Clearing the pointer-sized member first means a 32-bit answer leaves no stale bytes in the
    // rest of the union.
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
    // A float answer travels as a 32-bit pattern in UIntValue; setParameter turns such a pattern
    // back with ffBitsFloat.
    return uintResult(ffFloatBits(f));
}
FFMixed fail() {
    return uintResult(FF_FAIL);
}

template <typename Record> Record* record(FFMixed input) {
    // Does no check of its own: handlers rely on dispatch having refused a null pointer for every
    // row marked kRecord.
    return static_cast<Record*>(input.PointerValue);
}

// ---- the prototype and the instances ----------------------------------------

CFFGLPlugin* prototype() {
    // The lock is held across creation, so two threads querying at start-up cannot both create a
    // prototype.
    std::lock_guard<std::mutex> lock(gPrototypeMutex);
    if (!gPrototype) {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Current();
        // A failed creation leaves gPrototype null, so the next call that needs it tries again.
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
    // A null id is refused without taking the lock.
    if (!id) return nullptr;
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    // The host's pointer is only cast once the set confirms it came from instantiate.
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
        // When no loadGl hook is installed, or it fails, loading counts as failed for the rest of
        // the process.
        const auto load = installedHooks().loadGl;
        gGlLoaded = load && load();
    }
    return gGlLoaded;
}

bool isTextParameter(const CFFGLPlugin& plugin, unsigned index) {
    ParameterInfo info;
    return plugin.GetParamInfo(index, info) && isTextType(info.type);
}

// Sets every parameter to its default, text or float by its type; the first failing lookup or set
// stops it and fails instantiation.
bool applyDefaults(CFFGLPlugin& plugin) {
    for (unsigned i = 0; i < plugin.GetNumParams(); ++i) {
        ParameterInfo info;
        if (!plugin.GetParamInfo(i, info)) return false;
        const FFResult r = isTextType(info.type) ? plugin.SetTextParameter(i, info.defaultText)
                                                 : plugin.SetFloatParameter(i, info.defaultValue);
        if (r != FF_SUCCESS) return false;
    }
    return true;
}

// ---- calls about the plug-in as a whole ---------------------------------------

FFMixed getInfo(CFFGLPlugin*, FFMixed) {
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Current();
    return info ? pointerResult(info->GetPluginInfo()) : fail();
}

FFMixed getExtendedInfo(CFFGLPlugin*, FFMixed) {
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Current();
    return info ? pointerResult(info->GetPluginExtendedInfo()) : fail();
}

FFMixed initialise(CFFGLPlugin*, FFMixed) {
    return uintResult(prototype() ? FF_SUCCESS : FF_FAIL);
}

FFMixed deinitialise(CFFGLPlugin*, FFMixed) {
    destroyPrototype();
    return uintResult(FF_SUCCESS);
}

FFMixed instantiate(CFFGLPlugin*, FFMixed input) {
    const auto* viewport = record<const FFGLViewportStruct>(input);
    // Creating the prototype first also confirms that plug-in information exists before Current()
    // is dereferenced below.
    if (!prototype()) return fail();
    CFFGLPlugin* plugin = nullptr;
    if (CFFGLPluginInfo::Current()->CreateInstance(&plugin) != FF_SUCCESS) return fail();
    // Defaults go in before GL work; GL entry points must be loaded before InitGL can use them.
    if (!applyDefaults(*plugin) || !loadGlOnce()) {
        delete plugin;
        return fail();
    }
    if (plugin->InitGL(viewport) != FF_SUCCESS) {
        // A failed InitGL still gets DeInitGL, so anything it made before failing is released
        // before the delete.
        plugin->DeInitGL();
        delete plugin;
        return fail();
    }
    // Registered only after every step succeeded, so the host never receives a pointer that
    // liveInstance would refuse.
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    gInstances.insert(plugin);
    return pointerResult(plugin);
}

FFMixed noThumbnail(CFFGLPlugin*, FFMixed) {
    return fail();
}

// ---- calls answered from the prototype ----------------------------------------

FFMixed parameterCount(CFFGLPlugin* proto, FFMixed) {
    return uintResult(proto->GetNumParams());
}

FFMixed parameterName(CFFGLPlugin* proto, FFMixed input) {
    ParameterInfo info;
    return pointerResult(proto->GetParamInfo(input.UIntValue, info) ? info.name : nullptr);
}

FFMixed parameterDefault(CFFGLPlugin* proto, FFMixed input) {
    ParameterInfo info;
    if (!proto->GetParamInfo(input.UIntValue, info)) return fail();
    return isTextType(info.type) ? pointerResult(info.defaultText) : floatResult(info.defaultValue);
}

FFMixed parameterType(CFFGLPlugin* proto, FFMixed input) {
    ParameterInfo info;
    return uintResult(proto->GetParamInfo(input.UIntValue, info) ? info.type : FF_FAIL);
}

FFMixed elementCount(CFFGLPlugin* proto, FFMixed input) {
    ParameterInfo info;
    return uintResult(proto->GetParamInfo(input.UIntValue, info) ? info.elementCount : FF_FAIL);
}

// Usage 0 (standard) and visibility 1 (shown) for every parameter there is.
FFMixed parameterUsage(CFFGLPlugin* proto, FFMixed input) {
    return uintResult(input.UIntValue < proto->GetNumParams() ? 0 : FF_FAIL);
}

FFMixed parameterVisibility(CFFGLPlugin* proto, FFMixed input) {
    return uintResult(input.UIntValue < proto->GetNumParams() ? 1 : FF_FAIL);
}

// Capabilities not listed answer 0, meaning unsupported, rather than FF_FAIL.
FFMixed capability(CFFGLPlugin* proto, FFMixed input) {
    switch (input.UIntValue) {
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

FFMixed shortName(CFFGLPlugin* proto, FFMixed) {
    return pointerResult(proto->GetShortName());
}

FFMixed elementName(CFFGLPlugin* proto, FFMixed input) {
    const auto* q = record<const GetParameterElementNameStruct>(input);
    const char* name = nullptr;
    float value = 0.0f;
    // GetParamElement fills both the name and the value; only the name is answered here, and a
    // failed lookup answers a null pointer.
    return pointerResult(
        proto->GetParamElement(q->ParameterNumber, q->ElementNumber, name, value) ? name : nullptr);
}

FFMixed elementValue(CFFGLPlugin* proto, FFMixed input) {
    const auto* q = record<const GetParameterElementValueStruct>(input);
    const char* name = nullptr;
    float value = 0.0f;
    if (!proto->GetParamElement(q->ParameterNumber, q->ElementNumber, name, value)) return fail();
    return floatResult(value);
}

FFMixed range(CFFGLPlugin* proto, FFMixed input) {
    auto* query = record<GetRangeStruct>(input);
    ParameterInfo info;
    if (!proto->GetParamInfo(query->parameterNumber, info)) return fail();
    // The answer is written into the host's record; the return value only reports success.
    query->range.min = info.minimum;
    query->range.max = info.maximum;
    return uintResult(FF_SUCCESS);
}

FFMixed parameterGroup(CFFGLPlugin* proto, FFMixed input) {
    auto* query = record<GetParamGroupStruct>(input);
    ParameterInfo info;
    if (query->stringBuffer.maxToWrite == 0 || !query->stringBuffer.address ||
        !proto->GetParamInfo(query->parameterNumber, info))
        return fail();
    // The group name is copied without exceeding maxToWrite bytes; an empty buffer or a null
    // address fails before any copy.
    const size_t n = std::min<size_t>(std::strlen(info.group), query->stringBuffer.maxToWrite);
    std::memcpy(query->stringBuffer.address, info.group, n);
    return uintResult(FF_SUCCESS);
}

// ---- calls on one live instance ------------------------------------------------

FFMixed parameterDisplay(CFFGLPlugin* plugin, FFMixed input) {
    return pointerResult(plugin->GetParameterDisplay(input.UIntValue));
}

FFMixed setParameter(CFFGLPlugin* plugin, FFMixed input) {
    const auto* set = record<const SetParameterStruct>(input);
    const unsigned index = set->ParameterNumber;
    // The index is checked against the count first, so isTextParameter and the setters only see
    // existing parameters.
    if (index >= plugin->GetNumParams()) return fail();
    // A text parameter takes the record's pointer as a C string; any other takes the 32-bit
    // pattern as a float.
    if (isTextParameter(*plugin, index))
        return uintResult(plugin->SetTextParameter(
            index, static_cast<const char*>(set->NewParameterValue.PointerValue)));
    return uintResult(
        plugin->SetFloatParameter(index, ffBitsFloat(set->NewParameterValue.UIntValue)));
}

// Out of range answers the float 0, as the getter does: a host reads the bits as a float.
FFMixed getParameter(CFFGLPlugin* plugin, FFMixed input) {
    const unsigned index = input.UIntValue;
    // The type lookup picks the answer's form: a pointer to text or a float bit pattern.
    if (isTextParameter(*plugin, index)) return pointerResult(plugin->GetTextParameter(index));
    return floatResult(plugin->GetFloatParameter(index));
}

FFMixed inputStatus(CFFGLPlugin* plugin, FFMixed input) {
    return uintResult(plugin->GetInputStatus(input.UIntValue));
}

FFMixed processFrame(CFFGLPlugin* plugin, FFMixed input) {
    // Connects lazily on the first frame; `connected` is set only after success, so a failed
    // Connect is retried on the next frame.
    if (!plugin->connected) {
        if (plugin->Connect() != FF_SUCCESS) return fail();
        plugin->connected = true;
    }
    return uintResult(plugin->ProcessOpenGL(record<const ProcessOpenGLStruct>(input)));
}

FFMixed deinstantiate(CFFGLPlugin* plugin, FFMixed) {
    // Removed from the set before teardown, so later calls carrying this id are refused instead of
    // reaching freed memory.
    forgetInstance(plugin);
    // Disconnect is called only when a frame or an earlier step connected it; DeInitGL and delete
    // always follow.
    if (plugin->connected) plugin->Disconnect();
    plugin->DeInitGL();
    delete plugin;
    return uintResult(FF_SUCCESS);
}

FFMixed connect(CFFGLPlugin* plugin, FFMixed) {
    return uintResult(plugin->Connect());
}

FFMixed disconnect(CFFGLPlugin* plugin, FFMixed) {
    return uintResult(plugin->Disconnect());
}

FFMixed resize(CFFGLPlugin* plugin, FFMixed input) {
    return uintResult(plugin->Resize(record<const FFGLViewportStruct>(input)));
}

FFMixed setBeatInfo(CFFGLPlugin* plugin, FFMixed input) {
    const auto* beat = record<const SetBeatinfoStruct>(input);
    plugin->SetBeatInfo(beat->bpm, beat->barPhase);
    return uintResult(FF_SUCCESS);
}

// Host time, host name and sample rate are accepted and not used: the effect
// runs on its own frame clock and has no sound.
FFMixed acceptAndIgnore(CFFGLPlugin*, FFMixed) {
    return uintResult(FF_SUCCESS);
}

// This plug-in never changes its own parameters, so there is never an event.
FFMixed noParameterEvents(CFFGLPlugin*, FFMixed input) {
    record<GetParamEventsStruct>(input)->numEvents = 0;
    return uintResult(FF_SUCCESS);
}

FFMixed enableCapability(CFFGLPlugin* plugin, FFMixed input) {
    // Only the set-time capability can be enabled, and only when the plug-in reports time support;
    // every other request fails.
    const bool setTime = input.UIntValue == FF_CAP_SET_TIME && plugin->GetTimeSupported();
    return uintResult(setTime ? FF_SUCCESS : FF_FAIL);
}

// Option values are fixed by the plug-in; a host cannot rename or revalue them.
FFMixed refuse(CFFGLPlugin*, FFMixed) {
    return fail();
}

// ---- the table -----------------------------------------------------------------

enum class Needs : uint8_t {
    Nothing,   // answered from the plug-in information or the dispatcher itself
    Prototype, // created on demand
    Instance,  // a live instance the host passes
};

struct Call {
    FFUInt32 code;
    // Chooses the object target fetches: none, the shared prototype or the host's instance.
    Needs needs;
    bool needsRecord;        // the input must point at the call's record
    // For calls whose answer is a pointer, a refusal before the handler runs returns a null
    // pointer so the host does not read FF_FAIL as an address.
    bool refusesWithNullPtr; // a pointer answer: refused as null rather than FF_FAIL
    FFMixed (*handler)(CFFGLPlugin* plugin, FFMixed input);
};

constexpr bool kRecord = true, kValue = false;
constexpr bool kNull = true, kFail = false;

// One row per function code; a code not here answers FF_FAIL.
constexpr Call kCalls[] = {
    {FF_GET_INFO, Needs::Nothing, kValue, kFail, getInfo},
    {FF_DEINITIALISE, Needs::Nothing, kValue, kFail, deinitialise},
    {FF_GET_NUM_PARAMETERS, Needs::Prototype, kValue, kFail, parameterCount},
    {FF_GET_PARAMETER_NAME, Needs::Prototype, kValue, kNull, parameterName},
    {FF_GET_PARAMETER_DEFAULT, Needs::Prototype, kValue, kFail, parameterDefault},
    {FF_GET_PARAMETER_DISPLAY, Needs::Instance, kValue, kFail, parameterDisplay},
    {FF_SET_PARAMETER, Needs::Instance, kRecord, kFail, setParameter},
    {FF_GET_PARAMETER, Needs::Instance, kValue, kFail, getParameter},
    {FF_GET_PLUGIN_CAPS, Needs::Prototype, kValue, kFail, capability},
    {FF_GET_EXTENDED_INFO, Needs::Nothing, kValue, kFail, getExtendedInfo},
    {FF_GET_PARAMETER_TYPE, Needs::Prototype, kValue, kFail, parameterType},
    {FF_GET_INPUT_STATUS, Needs::Instance, kValue, kFail, inputStatus},
    {FF_PROCESS_OPENGL, Needs::Instance, kValue, kFail, processFrame},
    {FF_INSTANTIATE_GL, Needs::Nothing, kRecord, kFail, instantiate},
    {FF_DEINSTANTIATE_GL, Needs::Instance, kValue, kFail, deinstantiate},
    {FF_SET_TIME, Needs::Instance, kRecord, kFail, acceptAndIgnore},
    {FF_CONNECT, Needs::Instance, kValue, kFail, connect},
    {FF_DISCONNECT, Needs::Instance, kValue, kFail, disconnect},
    {FF_RESIZE, Needs::Instance, kRecord, kFail, resize},
    {FF_GET_NUM_PARAMETER_ELEMENTS, Needs::Prototype, kValue, kFail, elementCount},
    {FF_GET_PARAMETER_USAGE, Needs::Prototype, kValue, kFail, parameterUsage},
    {FF_GET_PLUGIN_SHORT_NAME, Needs::Prototype, kValue, kNull, shortName},
    {FF_INITIALISE_V2, Needs::Nothing, kValue, kFail, initialise},
    {FF_GET_PARAMETER_ELEMENT_NAME, Needs::Prototype, kRecord, kNull, elementName},
    {FF_GET_PARAMETER_ELEMENT_VALUE, Needs::Prototype, kRecord, kFail, elementValue},
    {FF_SET_PARAMETER_ELEMENT_VALUE, Needs::Instance, kValue, kFail, refuse},
    {FF_SET_BEAT_INFO, Needs::Instance, kRecord, kFail, setBeatInfo},
    {FF_SET_HOST_INFO, Needs::Instance, kRecord, kFail, acceptAndIgnore},
    {FF_SET_SAMPLE_RATE, Needs::Instance, kValue, kFail, acceptAndIgnore},
    {FF_GET_RANGE, Needs::Prototype, kRecord, kFail, range},
    {FF_GET_THUMBNAIL, Needs::Nothing, kValue, kFail, noThumbnail},
    {FF_GET_PARAMETER_VISIBILITY, Needs::Prototype, kValue, kFail, parameterVisibility},
    {FF_GET_PARAMETER_EVENTS, Needs::Instance, kRecord, kFail, noParameterEvents},
    {FF_ENABLE_PLUGIN_CAP, Needs::Instance, kValue, kFail, enableCapability},
    {FF_GET_PARAMETER_GROUP, Needs::Prototype, kRecord, kFail, parameterGroup},
};

const Call* findCall(FFUInt32 code) {
    // A linear search over the few dozen rows; a code appearing twice would always resolve to its
    // first row.
    const auto row = std::find_if(std::begin(kCalls), std::end(kCalls),
                                  [code](const Call& c) { return c.code == code; });
    return row == std::end(kCalls) ? nullptr : row;
}

// The plug-in object a call runs on; false when the call needs one that cannot be had.
bool target(const Call& call, FFInstanceID instance, CFFGLPlugin*& plugin) {
    switch (call.needs) {
    case Needs::Nothing:
        plugin = nullptr;
        return true;
    case Needs::Prototype:
        plugin = prototype();
        break;
    case Needs::Instance:
        plugin = liveInstance(instance);
        break;
    }
    // Prototype and Instance calls fail when prototype creation fails or the instance pointer is
    // unknown.
    return plugin != nullptr;
}

} // namespace

FFMixed dispatch(FFUInt32 functionCode, FFMixed input, FFInstanceID instance) {
    try {
        const Call* call = findCall(functionCode);
        if (!call) return fail();
        CFFGLPlugin* plugin = nullptr;
        // For example, FF_GET_PARAMETER_NAME with no prototype answers a null pointer, while
        // FF_SET_PARAMETER with a null record answers FF_FAIL, since only the first row is marked
        // kNull.
        if (!target(*call, instance, plugin) || (call->needsRecord && !input.PointerValue))
            return call->refusesWithNullPtr ? pointerResult(nullptr) : fail();
        return call->handler(plugin, input);
    } catch (...) {
        // Every exception from lookup, locking or a handler ends here, so none crosses into the
        // host.
        return fail();
    }
}

void resetGlLoadingForTesting() {
    // The next instantiation then runs the loadGl hook again instead of reusing the earlier
    // result.
    gGlTried = false;
    gGlLoaded = false;
}

} // namespace ffgl
