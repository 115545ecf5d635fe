/*
 * Implements the fuzzer's host. start runs its steps in a fixed order: the headless GL context,
 * the host GL entry points, the output framebuffer, one figure texture per input shape, the table
 * of which parameters take text, and then the main instance. Each step needs the ones before it.
 * Every fuzzed call goes through call, which binds the output framebuffer and viewport,
 * dispatches, then aborts if checkGlState reports any difference. Live ids are kept in main_ and
 * extra_. A deinstantiated id leaves both and is remembered in stale_, so later calls can target a
 * dead instance.
 */
#include "FuzzHost.h"

#include "ffgl/Dispatcher.h"
#include "fx/gl/Gl.h"
#include "host/GlStateCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace plugmainfuzz {

namespace {

// Only setup failures come here. They exit with status 2, while call's state check uses abort, so
// a broken setup is never mistaken for a finding.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "plugmain_fuzz: %s\n", message.c_str());
    std::exit(2);
}

// Used size and allocated size of each input: tiny, very wide, padded, ordinary.
struct InputShape {
    // width and height are the used area. hardwareWidth and hardwareHeight are the allocated size,
    // at least as large in every shape below.
    int32_t width, height, hardwareWidth, hardwareHeight;
};
// 37x21 in 64x32 and 5x7 in 8x8 give records whose used and allocated sizes disagree. 4097x3 is
// wide but only three rows tall.
constexpr InputShape kInputShapes[] = {
    {1, 1, 1, 1}, {4097, 3, 4097, 3}, {37, 21, 64, 32}, {5, 7, 8, 8}, {96, 54, 96, 54}};

// A lit figure on a dark ground, so keys and looks have something to work on.
std::vector<uint8_t> figurePixels(int32_t width, int32_t height) {
    // Tightly packed RGBA8 rows, four bytes per pixel. Casting to size_t before multiplying keeps
    // the product in size_t.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // The figure is the middle third of the columns, for rows with y below four fifths of
            // the height. For 96x54 that is x 33 to 63 and y 0 to 43. For 1x1, x*3 > 1 fails, so
            // the single pixel is ground.
            const bool figure = x * 3 > width && x * 3 < width * 2 && y * 5 < height * 4;
            // The low bits of x and y vary the channels so the image is not flat. Figure red runs
            // 200 to 231 and ground red 10 to 17, both within uint8_t.
            p[0] = figure ? uint8_t(200 + (x & 31)) : uint8_t(10 + (y & 7));
            p[1] = figure ? uint8_t(150) : uint8_t(200);
            p[2] = figure ? uint8_t(120 + (y & 63)) : uint8_t(30);
            p[3] = 255;
        }
    }
    return rgba;
}

} // namespace

// Aggregate-initialized in FFGLTextureStruct's field order: used size, then allocated size, then
// the GL texture name.
FFGLTextureStruct FuzzInput::record() const {
    return {FFUInt32(texture.width), FFUInt32(texture.height), FFUInt32(texture.hardwareWidth),
            FFUInt32(texture.hardwareHeight), texture.id};
}

void FuzzHost::start() {
    // PLUGMAIN_FUZZ_TRACE=1 lists every call, for replaying a finding.
    trace_ = std::getenv("PLUGMAIN_FUZZ_TRACE") != nullptr;
    std::string error;
    // The context comes first because the GL entry points, the framebuffer and the textures all
    // need one.
    if (!gl_.create(error)) fatal("no headless GL context: " + error);
    if (!host::loadHostGl()) fatal("the context lacks the host's GL entry points");
    if (!output_.create(kOutputWidth, kOutputHeight)) fatal("cannot create the output framebuffer");
    createInputs();
    // This must follow the framebuffer's creation: the queries go through call, which binds
    // output_ and checks the state afterwards.
    readParameterTable();
    // main_ is still null here, so this instantiates rather than resets.
    resetMainInstance();
}

void FuzzHost::createInputs() {
    for (const InputShape& s : kInputShapes) {
        FuzzInput input;
        const std::vector<uint8_t> pixels = figurePixels(s.width, s.height);
        if (!input.texture.create(s.width, s.height, pixels.data(), s.hardwareWidth,
                                  s.hardwareHeight))
            fatal("cannot create a " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                  " input texture");
        inputs_.push_back(input);
    }
}

void FuzzHost::readParameterTable() {
    // Asked of the prototype with a null instance. A count of FF_FAIL is treated like zero.
    const FFUInt32 count = callValue(FF_GET_NUM_PARAMETERS, 0, nullptr).UIntValue;
    if (count == FF_FAIL || count == 0) fatal("the plug-in reports no parameters");
    for (FFUInt32 i = 0; i < count; ++i) {
        const FFUInt32 type = callValue(FF_GET_PARAMETER_TYPE, i, nullptr).UIntValue;
        // File parameters also take C strings, so both kinds count as text. The size of isText_
        // becomes parameterCount for the whole run.
        isText_.push_back(type == FF_TYPE_TEXT || type == FF_TYPE_FILE);
    }
}

FFMixed FuzzHost::call(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    // This sets exactly the framebuffer and viewport that the check after dispatch expects to find
    // again.
    glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
    glViewport(0, 0, kOutputWidth, kOutputHeight);
    const FFMixed result = ffgl::dispatch(code, input, instance);
    if (trace_)
        std::fprintf(stderr, "plugmain_fuzz: code %u input %p instance %p -> %p\n", code,
                     input.PointerValue, instance, result.PointerValue);
    // Only the framebuffer and the viewport size are filled in. Every other field keeps
    // ExpectedGlState's defaults.
    host::ExpectedGlState expected;
    expected.framebuffer = output_.framebuffer;
    expected.viewport[2] = kOutputWidth;
    expected.viewport[3] = kOutputHeight;
    const std::vector<std::string> problems = host::checkGlState(expected);
    if (!problems.empty()) {
        for (const std::string& p : problems)
            std::fprintf(stderr, "plugmain_fuzz: after code %u: %s\n", code, p.c_str());
        // abort rather than exit, so the fuzz engine records the input that left GL state behind
        // as a crash.
        std::abort();
    }
    return result;
}

// The reset before each input is the host's own bookkeeping, the same every time:
// straight to the plug-in, without the state check that every fuzzed call gets.
void FuzzHost::resetCall(FFUInt32 code, const void* record) {
    FFMixed in;
    in.PointerValue = const_cast<void*>(record);
    glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
    glViewport(0, 0, kOutputWidth, kOutputHeight);
    // The result is ignored: a refused reset does not stop the run.
    ffgl::dispatch(code, in, main_);
}

FFMixed FuzzHost::callValue(FFUInt32 code, FFUInt32 value, FFInstanceID instance) {
    FFMixed in;
    // FFMixed is a union. Clearing the pointer first zeroes the bytes beyond the 32-bit UIntValue,
    // so whichever member the plug-in reads carries no leftover bits.
    in.PointerValue = nullptr;
    in.UIntValue = value;
    return call(code, in, instance);
}

FFMixed FuzzHost::callPointer(FFUInt32 code, const void* pointer, FFInstanceID instance) {
    FFMixed in;
    in.PointerValue = const_cast<void*>(pointer);
    return call(code, in, instance);
}

FFInstanceID FuzzHost::instantiate(int32_t width, int32_t height) {
    const FFGLViewportStruct viewport{0, 0, FFUInt32(width), FFUInt32(height)};
    // Instantiation takes a null instance, with the size passed in the viewport record.
    const FFMixed r = callPointer(FF_INSTANTIATE_GL, &viewport, nullptr);
    // A null pointer, or one whose UIntValue view equals FF_FAIL, counts as a refusal.
    if (r.PointerValue == nullptr || r.UIntValue == FF_FAIL) return nullptr;
    return r.PointerValue;
}

void FuzzHost::resetMainInstance() {
    // This branch runs on the first call from start, or after a fuzzed call deinstantiated the
    // main instance and noteDeinstantiated cleared main_. A fresh instance is already at its
    // defaults.
    if (!main_) {
        main_ = instantiate(kOutputWidth, kOutputHeight);
        if (!main_) fatal("the plug-in refused to instantiate");
        return;
    }
    // Back to the defaults the prototype reports now (a text default is copied
    // before the set: the prototype may be destroyed by a later fuzzed call).
    for (uint32_t i = 0; i < parameterCount(); ++i) {
        FFMixed query;
        query.PointerValue = nullptr;
        query.UIntValue = i;
        // Dispatched directly to the prototype, without the state check.
        const FFMixed def = ffgl::dispatch(FF_GET_PARAMETER_DEFAULT, query, nullptr);
        SetParameterStruct set{i, {}};
        std::string text;
        if (isText_[i]) {
            // A null default becomes an empty string. text lives until the end of this iteration,
            // so the pointer stays valid through resetCall below.
            text = def.PointerValue ? static_cast<const char*>(def.PointerValue) : "";
            set.NewParameterValue.PointerValue = text.data();
        } else {
            set.NewParameterValue.PointerValue = nullptr;
            // Numeric defaults are passed back as the same 32-bit pattern the plug-in reported,
            // with the pointer cleared first.
            set.NewParameterValue.UIntValue = def.UIntValue;
        }
        resetCall(FF_SET_PARAMETER, &set);
    }
    const FFGLViewportStruct viewport{0, 0, FFUInt32(kOutputWidth), FFUInt32(kOutputHeight)};
    // The resize comes last, back to the output size, which undoes any FF_RESIZE the previous
    // input sent.
    resetCall(FF_RESIZE, &viewport);
}

void FuzzHost::releaseExtraInstances() {
    while (!extra_.empty()) {
        // noteDeinstantiated removes id from extra_, which is what ends the loop. The id is
        // dropped even if the plug-in refuses to deinstantiate it.
        const FFInstanceID id = extra_.back();
        callValue(FF_DEINSTANTIATE_GL, 0, id);
        noteDeinstantiated(id);
    }
}

void FuzzHost::noteInstantiated(FFInstanceID id) {
    // Null ids are ignored, so extra_ only ever holds non-null ids.
    if (id) extra_.push_back(id);
}

void FuzzHost::noteDeinstantiated(FFInstanceID id) {
    if (!id) return;
    // Clearing main_ makes the next resetMainInstance create a new main instance instead of
    // resetting a dead one.
    if (id == main_) main_ = nullptr;
    extra_.erase(std::remove(extra_.begin(), extra_.end(), id), extra_.end());
    // Only the most recently removed id is kept.
    stale_ = id;
}

} // namespace plugmainfuzz
