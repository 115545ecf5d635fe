// The instance lifecycle and the frame, through the dispatcher, on a real GL
// context, with a small effect linked into the test so its hooks can be watched.
#include "ffgl/Dispatcher.h"
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/Hooks.h"
#include "fx/FxPlugin.h"
#include "fx/Log.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"
#include "host/PluginInstance.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the hooks saw, process-wide (each test runs in its own process).
struct HookLog {
    // When set, InitEffectGL reports failure, so the cleanup on a refused instantiation can be
    // watched.
    bool failInit = false;
    // liveInstances is constructions minus destructions of ProbeEffect, counting the prototype the
    // library keeps; tests expect 1 when only that prototype is left.
    int inits = 0, deinits = 0, frames = 0, liveInstances = 0;
    // A copy of each FrameContext that reached RenderEffect, in order, so tests read timing and
    // sizes back after the frame.
    std::vector<fx::FrameContext> contexts;
    int unitsBound = 0; // texture units the effect binds each frame
};
// Reset to a fresh HookLog at the start of every test, so counts never carry over between tests.
HookLog gLog;

class ProbeEffect : public fx::FxPlugin {
  public:
    static constexpr fx::PluginDescriptor kDescriptor{"probe", "Probe", "1.0", 0};
    ProbeEffect() : fx::FxPlugin(kDescriptor) {
        // Registration order fixes the indices: Amount is parameter 0 and Label is parameter 1, as
        // the getFloat(0) and getText(1) checks assume.
        addFloat("Amount", 0.25f, 0.0f, 1.0f, "Main");
        addText("Label", "hello", "Main");
        finishParameters();
        ++gLog.liveInstances;
    }
    ~ProbeEffect() override { --gLog.liveInstances; }
    // Exposes the fullscreen vertex array name, so a test can see it made by InitGL and set back
    // to 0 by DeInitGL.
    uint32_t vertexArrayName() const { return fullscreen.vertexArray; }

  protected:
    // Counted on every call, including a failing one, before failInit decides the result.
    bool InitEffectGL() override {
        ++gLog.inits;
        return !gLog.failInit;
    }
    void DeInitEffectGL() override { ++gLog.deinits; }
    bool RenderEffect(const fx::FrameContext& frame) override {
        ++gLog.frames;
        // Copied by value, so the record outlives the frame.
        gLog.contexts.push_back(frame);
        // Leave state behind on purpose: the frame bracket must clean it up.
        for (int u = 0; u < gLog.unitsBound; ++u)
            bracket.bindTexture(u, frame.inputTexture);
        bracket.blendPremultiplied();
        fullscreen.draw();
        return true;
    }
};

// Factory given to the plug-in info; each instantiation and the prototype come from here.
FFResult createProbe(CFFGLPlugin** out) {
    *out = new ProbeEffect();
    return FF_SUCCESS;
}

// Defined at namespace scope, so the factory is registered before any test body calls the
// dispatcher.
const CFFGLPluginInfo gProbeInfo(createProbe, "PRBE", "Probe", 2, 1, 1, 0, FF_EFFECT, "probe",
                                 "test");

// The entry point the host library attaches to; it hands every code, input and instance id to the
// dispatcher unchanged.
FFMixed FF_CALL probeMain(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    return ffgl::dispatch(code, input, instance);
}

class Lifecycle : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // Reset before attach, so a prototype built while attaching is counted in liveInstances.
        gLog = HookLog{};
        lib.attach(probeMain);
        ASSERT_TRUE(host::loadHostGl());
        ASSERT_TRUE(output.create(32, 16));
        // A 24x12 RGBA picture of value 200 placed in a 32x16 texture, so the effect should see
        // maxU = 24/32 and maxV = 12/16.
        std::vector<uint8_t> pixels(24 * 12 * 4, 200);
        ASSERT_TRUE(input.create(24, 12, pixels.data(), 32, 16));
    }
    void TearDown() override {
        input.release();
        output.release();
        // Deinitialise the library only after the host textures are released.
        lib.call(FF_DEINITIALISE, FFMixed{});
    }
    // Each state error the instance reports becomes a test failure instead of passing silently.
    host::StateErrorHandler recordErrors() {
        return [](const std::string& m) { ADD_FAILURE() << m; };
    }

    host::PluginLibrary lib;
    host::HostFramebuffer output;
    host::HostTexture input;
};

TEST_F(Lifecycle, FirstFrameValuesAndGuards) {
    host::PluginInstance inst(lib, output, recordErrors());
    ASSERT_TRUE(inst.instantiate(32, 16));
    EXPECT_EQ(gLog.inits, 1);

    // Guards: no input, input without a texture, a null frame record.
    EXPECT_EQ(inst.processFrame(nullptr), FF_FAIL);
    // The size is set but no texture was created, so the frame must be refused for the missing
    // name.
    host::HostTexture empty;
    empty.width = 4;
    empty.height = 4;
    EXPECT_EQ(inst.processFrame(&empty), FF_FAIL);
    // FF_PROCESS_OPENGL with a null frame pointer.
    EXPECT_EQ(inst.call(FF_PROCESS_OPENGL, FFMixed{}, "null frame").UIntValue, FF_FAIL);
    // None of the three refused frames reached RenderEffect.
    EXPECT_EQ(gLog.frames, 0);

    // Three units bound and left for the frame bracket to clear, which the state check would
    // report through recordErrors.
    gLog.unitsBound = 3;
    ASSERT_EQ(inst.processFrame(&input), FF_SUCCESS);
    ASSERT_EQ(gLog.contexts.size(), 1u);
    const fx::FrameContext& f = gLog.contexts[0];
    // Worked number: the first good frame gets the default 1/60 s, and at 120 bpm (2 beats per
    // second) that gives 2/60 = 1/30 beat.
    EXPECT_FLOAT_EQ(f.deltaTime, 1.0f / 60.0f) << "failed frames start no clock";
    EXPECT_NEAR(f.beats, 1.0 / 30.0, 1e-9) << "one frame at 120 bpm";
    EXPECT_EQ(f.inputTexture, input.id);
    // 24/32 = 0.75 and 12/16 = 0.75: the input covers only part of its texture.
    EXPECT_FLOAT_EQ(f.inputMaxU, 24.0f / 32.0f);
    EXPECT_FLOAT_EQ(f.inputMaxV, 12.0f / 16.0f);
    EXPECT_EQ(f.inputWidth, 24);
    EXPECT_EQ(f.inputHeight, 12);
    EXPECT_EQ(f.outputWidth, 32);
    EXPECT_EQ(f.outputHeight, 16);
}

TEST_F(Lifecycle, ResizeAndZeroViewportAndHostTime) {
    host::PluginInstance inst(lib, output, recordErrors());
    // A 0x0 viewport at instantiation; the first frame should then be sized from the input.
    ASSERT_TRUE(inst.instantiate(0, 0));
    ASSERT_EQ(inst.processFrame(&input), FF_SUCCESS);
    EXPECT_EQ(gLog.contexts.back().outputWidth, 24) << "a zero viewport takes the input size";
    // Host time is accepted, but the next check shows it does not drive the beat clock.
    EXPECT_EQ(inst.setTime(1234.5), FF_SUCCESS);
    const double before = gLog.contexts.back().beats;
    ASSERT_EQ(inst.resize(32, 16), FF_SUCCESS);
    ASSERT_EQ(inst.processFrame(&input), FF_SUCCESS);
    EXPECT_EQ(gLog.contexts.back().outputWidth, 32);
    EXPECT_EQ(gLog.contexts.back().outputHeight, 16);
    // One frame moves at most 0.1 s, 0.2 beats at 120 bpm; host time would jump thousands.
    EXPECT_LE(gLog.contexts.back().beats - before, 0.2 + 1e-9) << "host time drives nothing";
}

TEST_F(Lifecycle, ViewportSizesPastTheIntRangeStayPositive) {
    host::PluginInstance inst(lib, output, recordErrors());
    ASSERT_TRUE(inst.instantiate(32, 16));
    // The GL draws no viewport larger than its largest: the frame is sized to that.
    GLint largest[2] = {0, 0};
    // Fills two ints, the largest width and height, which the oversized frames below must be
    // clamped to.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    ASSERT_GT(largest[0], 0);
    // 0x80000000 is one past INT_MAX and 0xFFFFFFFF would be -1 as an int; both must clamp to the
    // largest viewport, not turn negative.
    for (FFUInt32 size : {0x80000000u, 0xFFFFFFFFu}) {
        FFGLViewportStruct vp{0, 0, size, size};
        FFMixed in;
        in.PointerValue = &vp;
        ASSERT_EQ(inst.call(FF_RESIZE, in, "resize").UIntValue, FF_SUCCESS);
        ASSERT_EQ(inst.processFrame(&input), FF_SUCCESS); // the state check sees any GL error
        // The frame is clamped to the largest size the GL accepts, not the requested size.
        EXPECT_EQ(gLog.contexts.back().outputWidth, largest[0]);
        EXPECT_EQ(gLog.contexts.back().outputHeight, largest[1]);
    }
}

TEST_F(Lifecycle, FailingInitEffectGLCleansUp) {
    gLog.failInit = true;
    host::PluginInstance inst(lib, output, recordErrors());
    // Instantiation reports failure once InitEffectGL returns false.
    EXPECT_FALSE(inst.instantiate(32, 16));
    EXPECT_EQ(gLog.inits, 1);
    // Cleanup after the failed init runs the matching DeInitEffectGL exactly once.
    EXPECT_EQ(gLog.deinits, 1) << "DeInitEffectGL runs once after a failed InitEffectGL";
    EXPECT_EQ(gLog.liveInstances, 1) << "the refused instance is destroyed; the prototype stays";
    EXPECT_EQ(gLog.frames, 0);
}

TEST_F(Lifecycle, DeInitTwiceAndWithoutInit) {
    // Built directly, with no dispatcher and no host, to drive InitGL, DeInitGL and ProcessOpenGL
    // by hand.
    ProbeEffect plugin;
    // Deinit before any init succeeds and must not reach DeInitEffectGL.
    EXPECT_EQ(plugin.DeInitGL(), FF_SUCCESS) << "never initialised";
    EXPECT_EQ(gLog.deinits, 0);
    const FFGLViewportStruct vp{0, 0, 32, 16};
    ASSERT_EQ(plugin.InitGL(&vp), FF_SUCCESS);
    EXPECT_NE(plugin.vertexArrayName(), 0u);
    EXPECT_EQ(plugin.DeInitGL(), FF_SUCCESS);
    // A second DeInitGL still succeeds but does not repeat the hook, as the count of 1 shows.
    EXPECT_EQ(plugin.DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(gLog.deinits, 1);
    EXPECT_EQ(plugin.vertexArrayName(), 0u);
    // A frame with no input textures, aimed at the host framebuffer.
    ProcessOpenGLStruct frame{0, nullptr, output.framebuffer};
    EXPECT_EQ(plugin.ProcessOpenGL(&frame), FF_FAIL) << "no frames after DeInitGL";
}

TEST_F(Lifecycle, ManyCyclesAndTwoInstancesInOneContext) {
    gLog.unitsBound = 2;
    // 50 create, render, destroy cycles in one context; leaked GL state or instances would show in
    // the counts or the state check.
    for (int cycle = 0; cycle < 50; ++cycle) {
        host::PluginInstance inst(lib, output, recordErrors());
        ASSERT_TRUE(inst.instantiate(32, 16));
        for (int f = 0; f < 3; ++f)
            ASSERT_EQ(inst.processFrame(&input), FF_SUCCESS);
        ASSERT_EQ(inst.deinstantiate(), FF_SUCCESS);
    }
    EXPECT_EQ(gLog.inits, 50);
    EXPECT_EQ(gLog.deinits, 50);
    EXPECT_EQ(gLog.liveInstances, 1) << "only the prototype is left";

    // Two instances alive together on one context, with frames interleaved.
    host::PluginInstance a(lib, output, recordErrors()), b(lib, output, recordErrors());
    ASSERT_TRUE(a.instantiate(32, 16));
    ASSERT_TRUE(b.instantiate(32, 16));
    for (int f = 0; f < 5; ++f) {
        ASSERT_EQ(a.processFrame(&input), FF_SUCCESS);
        ASSERT_EQ(b.processFrame(&input), FF_SUCCESS);
    }
    EXPECT_EQ(a.setFloat(0, 0.75f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(a.getFloat(0), 0.75f);
    // a's change leaves b at the 0.25 default.
    EXPECT_FLOAT_EQ(b.getFloat(0), 0.25f) << "instances share no parameters";
    EXPECT_EQ(b.getText(1), "hello");
}

TEST_F(Lifecycle, CallsOnADeadInstanceFail) {
    host::PluginInstance inst(lib, output, recordErrors());
    ASSERT_TRUE(inst.instantiate(32, 16));
    // The id is kept so the dispatcher can be called with it after the instance is gone.
    const FFInstanceID stale = inst.id();
    ASSERT_EQ(inst.deinstantiate(), FF_SUCCESS);
    const FFUInt32 codes[] = {
        FF_PROCESS_OPENGL,   FF_GET_PARAMETER, FF_SET_PARAMETER,        FF_RESIZE,
        FF_DEINSTANTIATE_GL, FF_SET_BEAT_INFO, FF_GET_PARAMETER_DISPLAY};
    // Each instance-bound code sent with the stale id must fail, not act on freed memory.
    for (FFUInt32 code : codes)
        EXPECT_EQ(lib.callValue(code, 0, stale).UIntValue, FF_FAIL) << "code " << code;
}

TEST(GlLoading, MissingEntryPointFailsThisAndEveryLaterInstantiation) {
    ASSERT_TRUE(testsupport::ensureGlContext());
    gLog = HookLog{};
    // Clear loaded GL functions and the dispatcher's loading state, so this test starts from
    // nothing loaded.
    fx::resetGlFunctionsForTesting();
    ffgl::resetGlLoadingForTesting();
    // A lookup that hides glGetStringi alone, so exactly one required entry point is missing.
    fx::setGlLookupForTesting([](const char* name) -> void* {
        return std::strcmp(name, "glGetStringi") == 0 ? nullptr : fx::lookupGlFunction(name);
    });
    host::PluginLibrary lib;
    lib.attach(probeMain);
    const FFGLViewportStruct vp{0, 0, 8, 8};
    EXPECT_EQ(lib.callPointer(FF_INSTANTIATE_GL, &vp).UIntValue, FF_FAIL);
    // Restore the normal lookup; instantiation must still fail, because the failed load is not
    // retried.
    fx::setGlLookupForTesting(nullptr);
    EXPECT_EQ(lib.callPointer(FF_INSTANTIATE_GL, &vp).UIntValue, FF_FAIL)
        << "a failed load is final for the process";
    EXPECT_EQ(gLog.inits, 0);
    lib.call(FF_DEINITIALISE, FFMixed{});
    // Leave GL loading reset once the test is done.
    fx::resetGlFunctionsForTesting();
    ffgl::resetGlLoadingForTesting();
}

std::vector<std::string> gHostLines;
// Collects every line the hooked log hands to the host.
void FF_CALL hostLog(const char* line) {
    gHostLines.push_back(line);
}

// ffgl/ reaches GL loading and the log (SetLogCallback) only through what the frame layer
// installs; a plug-in built on FxPlugin has both before a host can call.
TEST(FrameHooks, TheFrameLayerInstallsGlLoadingAndTheLog) {
    const ffgl::Hooks& hooks = ffgl::installedHooks();
    ASSERT_NE(hooks.loadGl, nullptr);
    ASSERT_NE(hooks.setLogCallback, nullptr);
    // While the callback is installed the message is forwarded; after it is cleared the second
    // message goes nowhere.
    hooks.setLogCallback(hostLog);
    fx::logItem(fx::LogItem::PersonMatteOff, {"through the hook"});
    hooks.setLogCallback(nullptr);
    fx::logItem(fx::LogItem::PersonMatteOff, {"no longer forwarded"});
    // Only the first message arrives, in the exact text logText produces.
    EXPECT_EQ(gHostLines, std::vector<std::string>{
                              fx::logText(fx::LogItem::PersonMatteOff, {"through the hook"})});
}

} // namespace
