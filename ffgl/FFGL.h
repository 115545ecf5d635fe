/*
 * Declares the C binary interface between the plug-in and an FFGL host: calling and export
 * conventions, the pointer-sized FFMixed value every call passes, result and function codes,
 * capability and parameter-type numbers, and the records whose addresses travel inside FFMixed.
 * Floats cross the interface as their 32-bit patterns, and ffFloatBits and ffBitsFloat convert
 * between the two forms. Nothing here touches OpenGL.
 */
#pragma once
// The binary interface between an FFGL 2.x host and this plug-in: codes,
// records and calling conventions. GL-free so host tools can share it.
#include <cstdint>

#if defined(_WIN32)
// Windows hosts call through __stdcall, so every export and function-pointer type below must carry
// FF_CALL to match the caller's stack handling. Other platforms keep the default convention.
#define FF_CALL __stdcall
#define FF_EXPORT extern "C" __declspec(dllexport)
#else
#define FF_CALL
// extern "C" keeps export names unmangled so a host can look them up by name. Default visibility
// keeps them exported even when the rest of the library is built hidden.
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

typedef uint32_t FFUInt32;
typedef void* FFInstanceID;

/// A value or pointer, pointer-sized; floats travel as their bits in UIntValue.
typedef union FFMixed {
    // Only one member is meaningful per call; the function code decides whether the number or the
    // pointer is read.
    FFUInt32 UIntValue;
    void* PointerValue;
} FFMixed;

typedef void(FF_CALL* FFLogCallback)(const char*);
// The signature of plugMain itself, for hosts that hold it as a function pointer.
typedef FFMixed(FF_CALL* FF_Main_FuncPtr)(FFUInt32, FFMixed, FFInstanceID);

constexpr FFUInt32 FF_SUCCESS = 0;
// Calls that answer a number use FF_FAIL as their error value, so that value can never be a valid
// count or type.
constexpr FFUInt32 FF_FAIL = 0xFFFFFFFFu;
constexpr FFUInt32 FF_TRUE = 1;
constexpr FFUInt32 FF_FALSE = 0;

/// Function codes of plugMain.
constexpr FFUInt32 FF_GET_INFO = 0;
constexpr FFUInt32 FF_DEINITIALISE = 2;
constexpr FFUInt32 FF_GET_NUM_PARAMETERS = 4;
constexpr FFUInt32 FF_GET_PARAMETER_NAME = 5;
constexpr FFUInt32 FF_GET_PARAMETER_DEFAULT = 6;
constexpr FFUInt32 FF_GET_PARAMETER_DISPLAY = 7;
constexpr FFUInt32 FF_SET_PARAMETER = 8;
constexpr FFUInt32 FF_GET_PARAMETER = 9;
constexpr FFUInt32 FF_GET_PLUGIN_CAPS = 10;
constexpr FFUInt32 FF_GET_EXTENDED_INFO = 13;
constexpr FFUInt32 FF_GET_PARAMETER_TYPE = 15;
constexpr FFUInt32 FF_GET_INPUT_STATUS = 16;
constexpr FFUInt32 FF_PROCESS_OPENGL = 17;
constexpr FFUInt32 FF_INSTANTIATE_GL = 18;
constexpr FFUInt32 FF_DEINSTANTIATE_GL = 19;
constexpr FFUInt32 FF_SET_TIME = 20;
constexpr FFUInt32 FF_CONNECT = 21;
constexpr FFUInt32 FF_DISCONNECT = 22;
constexpr FFUInt32 FF_RESIZE = 23;
constexpr FFUInt32 FF_GET_NUM_PARAMETER_ELEMENTS = 31;
constexpr FFUInt32 FF_GET_PARAMETER_USAGE = 32;
constexpr FFUInt32 FF_GET_PLUGIN_SHORT_NAME = 33;
constexpr FFUInt32 FF_INITIALISE_V2 = 34;
constexpr FFUInt32 FF_GET_PARAMETER_ELEMENT_NAME = 35;
constexpr FFUInt32 FF_GET_PARAMETER_ELEMENT_VALUE = 36;
constexpr FFUInt32 FF_SET_PARAMETER_ELEMENT_VALUE = 37;
constexpr FFUInt32 FF_SET_BEAT_INFO = 38;
constexpr FFUInt32 FF_SET_HOST_INFO = 39;
constexpr FFUInt32 FF_SET_SAMPLE_RATE = 40;
constexpr FFUInt32 FF_GET_RANGE = 41;
constexpr FFUInt32 FF_GET_THUMBNAIL = 42;
constexpr FFUInt32 FF_GET_PARAMETER_VISIBILITY = 45;
constexpr FFUInt32 FF_GET_PARAMETER_EVENTS = 46;
constexpr FFUInt32 FF_ENABLE_PLUGIN_CAP = 49;
constexpr FFUInt32 FF_GET_PARAMETER_GROUP = 50;

/// Capability numbers of FF_GET_PLUGIN_CAPS.
constexpr FFUInt32 FF_CAP_SET_TIME = 5;
constexpr FFUInt32 FF_CAP_MINIMUM_INPUT_FRAMES = 10;
constexpr FFUInt32 FF_CAP_MAXIMUM_INPUT_FRAMES = 11;
constexpr FFUInt32 FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16;

/// Parameter type numbers of FF_GET_PARAMETER_TYPE.
constexpr FFUInt32 FF_TYPE_BOOLEAN = 0;
constexpr FFUInt32 FF_TYPE_EVENT = 1;
constexpr FFUInt32 FF_TYPE_RED = 2;
constexpr FFUInt32 FF_TYPE_GREEN = 3;
constexpr FFUInt32 FF_TYPE_BLUE = 4;
constexpr FFUInt32 FF_TYPE_STANDARD = 10;
constexpr FFUInt32 FF_TYPE_OPTION = 11;
constexpr FFUInt32 FF_TYPE_INTEGER = 13;
constexpr FFUInt32 FF_TYPE_FILE = 14;
constexpr FFUInt32 FF_TYPE_TEXT = 100;

// Values for PluginInfoStruct::PluginType.
constexpr FFUInt32 FF_EFFECT = 0;
constexpr FFUInt32 FF_SOURCE = 1;
constexpr FFUInt32 FF_MIXER = 2;

struct PluginInfoStruct {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    // These fields are exactly 4 and 16 bytes, with no byte reserved for a terminator. A shorter
    // text is followed by zeros only because the filler zeroes the whole field first.
    char PluginUniqueID[4];
    char PluginName[16];
    FFUInt32 PluginType;
};

struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    // Description and About are plain pointers, so their text must outlive the record.
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    FFUInt32 x, y, width, height;
};

struct FFGLTextureStruct {
    FFUInt32 Width, Height;
    FFUInt32 HardwareWidth, HardwareHeight;
    FFUInt32 Handle;
};

struct ProcessOpenGLStruct {
    FFUInt32 numInputTextures;
    // An array of numInputTextures pointers, one texture record each.
    FFGLTextureStruct** inputTextures;
    FFUInt32 HostFBO;
};

struct SetParameterStruct {
    FFUInt32 ParameterNumber;
    // Holds float bits for most parameter kinds, and a char* for text and file kinds, as decided
    // by isTextType in ParameterTable.h.
    FFMixed NewParameterValue;
};

struct GetParameterElementNameStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

// Name and value requests carry the same parameter and element pair, so one layout serves both.
typedef GetParameterElementNameStruct GetParameterElementValueStruct;

struct SetParameterElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min;
    float max;
};

struct GetRangeStruct {
    FFUInt32 parameterNumber;
    // The range sits beside the parameter number in one record, so a single pointer carries both.
    RangeStruct range;
};

struct GetThumbnailStruct {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};

struct ParamEventStruct; // opaque: this plug-in raises no parameter events

struct GetParamEventsStruct {
    FFUInt32 numEvents;
    ParamEventStruct* events;
};

struct ParamGroupNameBuffer {
    char* address;
    // maxToWrite bounds how many chars may be written starting at address.
    FFUInt32 maxToWrite;
};

struct GetParamGroupStruct {
    FFUInt32 parameterNumber;
    ParamGroupNameBuffer stringBuffer;
};

// Copying the bytes, rather than reading through a cast pointer, keeps the conversion defined
// behaviour. The two functions are exact inverses; for example, ffBitsFloat(ffFloatBits(0.5f))
// gives back 0.5f.
inline FFUInt32 ffFloatBits(float f) {
    FFUInt32 u;
    __builtin_memcpy(&u, &f, sizeof u);
    return u;
}
inline float ffBitsFloat(FFUInt32 u) {
    float f;
    __builtin_memcpy(&f, &u, sizeof f);
    return f;
}
