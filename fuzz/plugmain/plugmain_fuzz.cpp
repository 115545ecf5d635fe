// Drives plugMain's body (ffgl::dispatch) with sequences of host calls decoded
// from the fuzz input: every function code with a record fit for it (or none),
// parameters with any float or any bytes of text, beat info, time, resizes and
// frames with real input textures of odd sizes and broken frame records.
// A crash, a sanitizer report or GL state left different from the host
// defaults after any call is a finding.
#include "FuzzHost.h"
#include "FuzzValues.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using plugmainfuzz::fuzzDouble;
using plugmainfuzz::fuzzFloat;
using plugmainfuzz::FuzzHost;
using plugmainfuzz::fuzzIndex;
using plugmainfuzz::fuzzSize;
using plugmainfuzz::fuzzText;

constexpr int kMaxCallsPerInput = 48;
constexpr int kMaxFramesPerInput = 12;
// Once an input has asked for a viewport past 4096×4096 pixels (the plug-in renders up to
// the GL's largest, 16384² on llvmpipe: seconds a frame), it gets this many frames, so
// one input stays well inside the run's timeout.
constexpr int kMaxFramesAfterHugeViewport = 2;
constexpr uint64_t kHugeViewportPixels = uint64_t(4096) * 4096;

FuzzHost gHost;
int gFrameBudget = kMaxFramesPerInput; // of the current input
int gBogus = 0; // its address stands for an instance pointer the plug-in never made

// Reads a returned text to its end, so a dangling or unterminated answer shows up.
void touchText(FFMixed r) {
    const auto address = reinterpret_cast<uintptr_t>(r.PointerValue);
    if (address == 0 || address == FF_FAIL) return;
    volatile size_t length = std::strlen(static_cast<const char*>(r.PointerValue));
    (void)length;
}

FFInstanceID pickInstance(FuzzedDataProvider& in) {
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    if (choice < 200) return gHost.mainInstance();
    if (choice < 215) return nullptr;
    if (choice < 230) return gHost.staleInstance();
    if (choice < 245 && gHost.extraCount() > 0) return gHost.extraInstances().front();
    return &gBogus;
}

// A parameter set as a host sends it: text kinds get a C string (or null), others float bits.
FFMixed setParameter(FuzzedDataProvider& in, FFInstanceID instance) {
    SetParameterStruct set{fuzzIndex(in, gHost.parameterCount()), {}};
    std::vector<char> text;
    if (gHost.isTextParameter(set.ParameterNumber)) {
        if (in.ConsumeIntegral<uint8_t>() > 8) text = fuzzText(in);
        set.NewParameterValue.PointerValue = text.empty() ? nullptr : text.data();
    } else {
        set.NewParameterValue.PointerValue = nullptr;
        float f = fuzzFloat(in);
        std::memcpy(&set.NewParameterValue.UIntValue, &f, sizeof f);
    }
    return gHost.callPointer(FF_SET_PARAMETER, &set, instance);
}

FFMixed readParameter(FFUInt32 code, FuzzedDataProvider& in, FFInstanceID instance) {
    const uint32_t index = fuzzIndex(in, gHost.parameterCount());
    const FFMixed r = gHost.callValue(code, index, instance);
    const bool textAnswer = code == FF_GET_PARAMETER_DISPLAY || code == FF_GET_PARAMETER_NAME ||
                            gHost.isTextParameter(index);
    if (textAnswer) touchText(r);
    return r;
}

FFGLTextureStruct fuzzTextureRecord(FuzzedDataProvider& in) {
    const auto& inputs = gHost.inputs();
    FFGLTextureStruct t = inputs[in.ConsumeIntegralInRange<size_t>(0, inputs.size() - 1)].record();
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 1:
        t.HardwareWidth = t.HardwareHeight = 0;
        break;
    case 2:
        t.HardwareWidth = fuzzSize(in);
        t.HardwareHeight = fuzzSize(in);
        break;
    case 3:
        t.Width = fuzzSize(in);
        t.Height = fuzzSize(in);
        break;
    case 4:
        t.Handle = 0;
        break;
    default:
        break; // as the host made it
    }
    return t;
}

// A frame record, sound or broken: null, no inputs, a null array or entry, extra inputs.
// Past the frame budget of one input the record is still decoded, so later calls
// read the same bytes, but not sent.
void processFrame(FuzzedDataProvider& in, FFInstanceID instance, int& frames) {
    std::array<FFGLTextureStruct, 3> textures{};
    std::array<FFGLTextureStruct*, 3> pointers{};
    for (size_t i = 0; i < textures.size(); ++i) {
        textures[i] = fuzzTextureRecord(in);
        pointers[i] = &textures[i];
    }
    ProcessOpenGLStruct frame{1, pointers.data(), gHost.hostFramebuffer()};
    const int shape = in.ConsumeIntegralInRange<int>(0, 7);
    if (frames++ >= gFrameBudget) return;
    if (gHost.tracing())
        for (const FFGLTextureStruct& t : textures)
            std::fprintf(stderr,
                         "plugmain_fuzz: frame shape %d, input %u x %u in %u x %u, texture %u\n",
                         shape, t.Width, t.Height, t.HardwareWidth, t.HardwareHeight, t.Handle);
    switch (shape) {
    case 0:
        gHost.callPointer(FF_PROCESS_OPENGL, nullptr, instance);
        return;
    case 1:
        frame.numInputTextures = 0;
        break;
    case 2:
        frame.inputTextures = nullptr;
        break;
    case 3:
        pointers[0] = nullptr;
        break;
    case 4:
        frame.numInputTextures = 3;
        pointers[1] = nullptr;
        break;
    default:
        break; // one input
    }
    gHost.callPointer(FF_PROCESS_OPENGL, &frame, instance);
}

FFGLViewportStruct fuzzViewport(FuzzedDataProvider& in) {
    FFGLViewportStruct v{0, 0, fuzzSize(in), fuzzSize(in)};
    if (in.ConsumeIntegral<uint8_t>() > 240) {
        v.x = in.ConsumeIntegral<uint32_t>();
        v.y = in.ConsumeIntegral<uint32_t>();
    }
    if (uint64_t(v.width) * v.height > kHugeViewportPixels)
        gFrameBudget = std::min(gFrameBudget, kMaxFramesAfterHugeViewport);
    if (gHost.tracing())
        std::fprintf(stderr, "plugmain_fuzz: viewport %u, %u, %u x %u\n", v.x, v.y, v.width,
                     v.height);
    return v;
}

// Sometimes the record a pointer-taking code expects, sometimes none at all.
bool wantsRecord(FuzzedDataProvider& in) {
    return in.ConsumeIntegral<uint8_t>() > 20;
}

void instantiateExtra(FuzzedDataProvider& in) {
    if (gHost.extraCount() >= FuzzHost::kMaxExtraInstances) return;
    const FFGLViewportStruct viewport = fuzzViewport(in);
    const FFMixed r =
        gHost.callPointer(FF_INSTANTIATE_GL, wantsRecord(in) ? &viewport : nullptr, nullptr);
    if (r.PointerValue != nullptr && r.UIntValue != FF_FAIL) gHost.noteInstantiated(r.PointerValue);
}

void deinstantiate(FuzzedDataProvider& in) {
    const FFInstanceID instance = pickInstance(in);
    const FFMixed r = gHost.callValue(FF_DEINSTANTIATE_GL, 0, instance);
    if (r.UIntValue == FF_SUCCESS) gHost.noteDeinstantiated(instance);
}

// Codes whose input is a record: build one (or pass null) and call.
FFMixed callWithRecord(FFUInt32 code, FuzzedDataProvider& in, FFInstanceID instance) {
    const bool record = wantsRecord(in);
    switch (code) {
    case FF_SET_TIME: {
        const double seconds = fuzzDouble(in);
        return gHost.callPointer(code, record ? &seconds : nullptr, instance);
    }
    case FF_RESIZE: {
        const FFGLViewportStruct v = fuzzViewport(in);
        return gHost.callPointer(code, record ? &v : nullptr, instance);
    }
    case FF_SET_BEAT_INFO: {
        const SetBeatinfoStruct beat{fuzzFloat(in), fuzzFloat(in)};
        return gHost.callPointer(code, record ? &beat : nullptr, instance);
    }
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
        const GetParameterElementNameStruct q{fuzzIndex(in, gHost.parameterCount()),
                                              fuzzIndex(in, 12)};
        const FFMixed r = gHost.callPointer(code, record ? &q : nullptr, instance);
        if (code == FF_GET_PARAMETER_ELEMENT_NAME) touchText(r);
        return r;
    }
    case FF_SET_PARAMETER_ELEMENT_VALUE: {
        SetParameterElementValueStruct s{
            fuzzIndex(in, gHost.parameterCount()), fuzzIndex(in, 12), {}};
        s.NewParameterValue.PointerValue = nullptr;
        const float f = fuzzFloat(in);
        std::memcpy(&s.NewParameterValue.UIntValue, &f, sizeof f);
        return gHost.callPointer(code, record ? &s : nullptr, instance);
    }
    case FF_SET_HOST_INFO: {
        const std::vector<char> name = fuzzText(in), version = fuzzText(in);
        const SetHostinfoStruct info{in.ConsumeBool() ? name.data() : nullptr,
                                     in.ConsumeBool() ? version.data() : nullptr};
        return gHost.callPointer(code, record ? &info : nullptr, instance);
    }
    case FF_GET_RANGE: {
        GetRangeStruct q{fuzzIndex(in, gHost.parameterCount()), {0.0f, 0.0f}};
        return gHost.callPointer(code, record ? &q : nullptr, instance);
    }
    case FF_GET_THUMBNAIL: {
        std::vector<uint8_t> pixels(16 * 16 * 4);
        GetThumbnailStruct q{in.ConsumeIntegralInRange<uint32_t>(0, 16),
                             in.ConsumeIntegralInRange<uint32_t>(0, 16), pixels.data()};
        return gHost.callPointer(code, record ? &q : nullptr, instance);
    }
    case FF_GET_PARAMETER_EVENTS: {
        GetParamEventsStruct q{in.ConsumeIntegral<uint32_t>(), nullptr};
        return gHost.callPointer(code, record ? &q : nullptr, instance);
    }
    case FF_GET_PARAMETER_GROUP: {
        std::vector<char> buffer(in.ConsumeIntegralInRange<size_t>(0, 300));
        GetParamGroupStruct q{fuzzIndex(in, gHost.parameterCount()),
                              {buffer.empty() ? nullptr : buffer.data(), FFUInt32(buffer.size())}};
        return gHost.callPointer(code, record ? &q : nullptr, instance);
    }
    default:
        return gHost.callValue(code, in.ConsumeIntegral<uint32_t>(), instance);
    }
}

// Any function code, known or not, with an input fit for it.
void anyCode(FuzzedDataProvider& in, int& frames) {
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    const FFUInt32 code = choice < 240 ? choice % 64 : in.ConsumeIntegral<uint32_t>();
    switch (code) {
    case FF_INSTANTIATE_GL:
        instantiateExtra(in);
        return;
    case FF_DEINSTANTIATE_GL:
        deinstantiate(in);
        return;
    case FF_SET_PARAMETER:
        setParameter(in, pickInstance(in));
        return;
    case FF_PROCESS_OPENGL:
        processFrame(in, pickInstance(in), frames);
        return;
    case FF_GET_INFO:
    case FF_GET_EXTENDED_INFO:
    case FF_GET_PLUGIN_SHORT_NAME:
        touchText(gHost.callValue(code, 0, pickInstance(in)));
        return;
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PARAMETER_DISPLAY:
    case FF_GET_PARAMETER:
    case FF_GET_PARAMETER_DEFAULT:
        readParameter(code, in, pickInstance(in));
        return;
    default:
        callWithRecord(code, in, pickInstance(in));
        return;
    }
}

enum class Op : uint8_t { SetParameter, Read, Display, Beat, Time, Resize, Frame, AnyCode, Count };

void runOne(Op op, FuzzedDataProvider& in, int& frames) {
    switch (op) {
    case Op::SetParameter:
        setParameter(in, gHost.mainInstance());
        break;
    case Op::Read:
        readParameter(FF_GET_PARAMETER, in, gHost.mainInstance());
        break;
    case Op::Display:
        readParameter(FF_GET_PARAMETER_DISPLAY, in, gHost.mainInstance());
        break;
    case Op::Beat:
        callWithRecord(FF_SET_BEAT_INFO, in, gHost.mainInstance());
        break;
    case Op::Time:
        callWithRecord(FF_SET_TIME, in, gHost.mainInstance());
        break;
    case Op::Resize:
        callWithRecord(FF_RESIZE, in, gHost.mainInstance());
        break;
    case Op::Frame:
        processFrame(in, gHost.mainInstance(), frames);
        break;
    default:
        anyCode(in, frames);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gHost.start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gHost.resetMainInstance();
    FuzzedDataProvider in(data, size);
    int frames = 0;
    gFrameBudget = kMaxFramesPerInput;
    for (int calls = 0; calls < kMaxCallsPerInput && in.remaining_bytes() > 0; ++calls) {
        const auto op = Op(in.ConsumeIntegralInRange<uint8_t>(0, uint8_t(Op::Count) - 1));
        runOne(op, in, frames);
    }
    gHost.releaseExtraInstances();
    return 0;
}
