// Two host threads, each with its own GL context and its own instance, rendering
// at the same time. The decoded-atlas cache is the one thing they share, so the
// schedules switch fonts in opposite orders: both threads decode and look up
// atlases at once. Run under ThreadSanitizer by `make test-tsan`.
#include "effect/Looks.h"
#include "host/HeadlessGl.h"
#include "host/HostGl.h"
#include "host/PluginInstance.h"
#include "support/EffectHarness.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr int kFrames = 48;
constexpr int kFontCount = 8;

// Parameter indices by name, read once on the main thread.
struct Handles {
    uint32_t font = 0, words = 0, beatFlash = 0, look = 0;
};

Handles findHandles() {
    Handles h;
    for (const host::ParameterInfo& p : testsupport::pluginLibrary().parameters()) {
        if (p.name == "Font") h.font = p.index;
        if (p.name == "Words") h.words = p.index;
        if (p.name == "Beat Flash") h.beatFlash = p.index;
        if (p.name == "Look") h.look = p.index;
    }
    return h;
}

// The same picture in every run: a bright figure on a dark ground, seeded per thread.
std::vector<uint8_t> inputPixels(int seed) {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
            const bool figure = x > kWidth / 3 && x < kWidth * 2 / 3 && y < kHeight * 4 / 5;
            p[0] = uint8_t(figure ? 220 : 20 + seed * 30);
            p[1] = uint8_t(figure ? 180 - seed * 40 : 30);
            p[2] = uint8_t(figure ? 140 : 60);
            p[3] = 255;
        }
    return rgba;
}

// What one host thread does: its font order and words, frame by frame.
struct Schedule {
    int seed = 0;
    bool reverseFonts = false;
    const char* words = "";
};

int fontForFrame(const Schedule& s, int frame) {
    const int step = (frame / 4) % kFontCount;
    return s.reverseFonts ? kFontCount - 1 - step : step;
}

// Everything one thread saw; checked on the main thread afterwards.
struct Outcome {
    std::vector<std::string> problems;
    std::vector<uint8_t> lastFrame;
};

// Renders a schedule on the calling thread's current context.
void renderSchedule(const Schedule& s, const Handles& h, Outcome& out) {
    host::HostFramebuffer output;
    host::HostTexture input;
    const std::vector<uint8_t> pixels = inputPixels(s.seed);
    if (!output.create(kWidth, kHeight) || !input.create(kWidth, kHeight, pixels.data())) {
        out.problems.push_back("cannot create the host's framebuffer or input");
        return;
    }
    output.clear(0, 0, 0, 0);
    {
        host::PluginInstance instance(testsupport::pluginLibrary(), output,
                                      [&out](const std::string& m) { out.problems.push_back(m); });
        if (!instance.instantiate(kWidth, kHeight)) {
            out.problems.push_back("instantiation refused");
        } else {
            instance.setText(h.words, s.words);
            instance.setFloat(h.beatFlash, 1.0f);
            for (int f = 0; f < kFrames; ++f) {
                instance.setFloat(h.font, float(fontForFrame(s, f)));
                instance.setFloat(h.look, float(f % int(blazonet::lookOptions().size())));
                instance.setBeatInfo(128.0f, float(f % 16) / 16.0f);
                if (instance.processFrame(&input) != FF_SUCCESS)
                    out.problems.push_back("frame " + std::to_string(f) + " failed");
            }
            out.lastFrame = output.readRgba8();
        }
        instance.deinstantiate();
    }
    input.release();
    output.release();
}

// Gives the calling thread its own context, then waits for the other thread, so the two
// overlap from their first font load on; false (with the problem noted) without a context.
bool startTogether(host::HeadlessGl& gl, std::atomic<int>& ready, Outcome& out) {
    std::string error;
    const bool created = gl.create(error);
    ready.fetch_add(1);
    while (ready.load() < 2)
        std::this_thread::yield();
    if (!created) out.problems.push_back("no GL context: " + error);
    return created;
}

// A host render thread: its own context, its own instance.
void renderOnOwnContext(const Schedule& s, const Handles& h, std::atomic<int>& ready,
                        Outcome& out) {
    host::HeadlessGl gl;
    if (!startTogether(gl, ready, out)) return;
    renderSchedule(s, h, out);
    gl.destroy();
}

class Concurrency : public testsupport::GlTest {
  protected:
    void SetUp() override {
        // Frame deltas fixed, so a schedule renders the same pictures on any thread.
        setenv("DUVOD_FIXED_DT", "0.02", 1);
        GlTest::SetUp();
        ASSERT_TRUE(testsupport::pluginLibrary().isOpen());
        // A host initialises the plug-in once, on its main thread, before any render thread.
        ASSERT_EQ(testsupport::pluginLibrary().callValue(FF_INITIALISE_V2, 0).UIntValue,
                  FF_SUCCESS);
        handles = findHandles();
    }

    Handles handles;
};

void expectSamePicture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                       const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 1) ++differing;
    EXPECT_EQ(differing, 0u) << what << ": concurrent and serial renders differ";
}

TEST_F(Concurrency, TwoThreadsRenderWhatEachRendersAlone) {
    const Schedule schedules[2] = {{0, false, "ONE|TWO|THREE"}, {1, true, "FOUR|FIVE|SIX"}};
    Outcome concurrent[2];
    std::atomic<int> ready{0};
    std::thread a(renderOnOwnContext, std::cref(schedules[0]), std::cref(handles), std::ref(ready),
                  std::ref(concurrent[0]));
    std::thread b(renderOnOwnContext, std::cref(schedules[1]), std::cref(handles), std::ref(ready),
                  std::ref(concurrent[1]));
    a.join();
    b.join();

    // The same schedules one after the other on the test's own context.
    ASSERT_TRUE(testsupport::ensureGlContext());
    for (int t = 0; t < 2; ++t) {
        for (const std::string& p : concurrent[t].problems)
            ADD_FAILURE() << "thread " << t << ": " << p;
        Outcome serial;
        renderSchedule(schedules[t], handles, serial);
        for (const std::string& p : serial.problems)
            ADD_FAILURE() << "serial " << t << ": " << p;
        const bool drewSomething = std::any_of(serial.lastFrame.begin(), serial.lastFrame.end(),
                                               [](uint8_t v) { return v != 0; });
        EXPECT_TRUE(drewSomething) << "schedule " << t << " drew nothing";
        expectSamePicture(concurrent[t].lastFrame, serial.lastFrame,
                          t == 0 ? "thread 0" : "thread 1");
    }
}

TEST_F(Concurrency, InstancesComeAndGoWhileAnotherThreadRenders) {
    const Schedule renderer{0, false, "STAY|HERE"};
    Outcome rendering, cycling;
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    std::thread a([&] {
        renderOnOwnContext(renderer, handles, ready, rendering);
        done = true;
    });
    std::thread b([&] {
        host::HeadlessGl gl;
        if (!startTogether(gl, ready, cycling)) return;
        host::HostFramebuffer output;
        host::HostTexture input;
        const std::vector<uint8_t> pixels = inputPixels(1);
        output.create(kWidth, kHeight);
        input.create(kWidth, kHeight, pixels.data());
        // At least a few cycles, and as many as fit while the other thread renders.
        for (int cycle = 0; cycle < 3 || (!done && cycle < 40); ++cycle) {
            host::PluginInstance instance(
                testsupport::pluginLibrary(), output,
                [&cycling](const std::string& m) { cycling.problems.push_back(m); });
            if (!instance.instantiate(kWidth, kHeight)) {
                cycling.problems.push_back("instantiation " + std::to_string(cycle) + " refused");
                break;
            }
            instance.setFloat(handles.font, float(cycle % kFontCount));
            if (instance.processFrame(&input) != FF_SUCCESS)
                cycling.problems.push_back("frame of cycle " + std::to_string(cycle) + " failed");
            if (instance.deinstantiate() != FF_SUCCESS)
                cycling.problems.push_back("deinstantiation " + std::to_string(cycle) + " failed");
        }
        input.release();
        output.release();
        gl.destroy();
    });
    a.join();
    b.join();
    for (const std::string& p : rendering.problems)
        ADD_FAILURE() << "renderer: " << p;
    for (const std::string& p : cycling.problems)
        ADD_FAILURE() << "cycler: " << p;
}

} // namespace
