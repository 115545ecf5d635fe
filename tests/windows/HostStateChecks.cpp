/*
 * Renders the plug-in over a photograph under each GL state in host::kHostStates and checks that
 * the pixels match a reference render with the same settings. Each render in renderUnder builds
 * fresh host targets and a fresh PluginInstance. The instance's error handler records a failure
 * whenever the GL state is not as the host left it. checkHostStates makes the references first:
 * one under GL's initial state, and one on an sRGB framebuffer with empty state callbacks. It then
 * compares each state's frame with the reference that matches the state's srgbOutput flag.
 */
#include "HostStateChecks.h"

#include "PixelChecks.h"
#include "fx/gl/Gl.h"
#include "host/HostGl.h"
#include "host/HostStates.h"
#include "host/PluginInstance.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wintest {
namespace {

// Every render in this file uses this size and frame count, so references and state renders line
// up byte for byte.
constexpr int kW = 320, kH = 180, kFrames = 3;

/// The photograph of a person, small, on a dark wall (bottom row first).
std::vector<uint8_t> scene(Checks& c) {
    // The person is pasted at (100, 40), so it covers rows 40 to 167 and columns 100 to 227 of the
    // 320 × 180 wall. The row test below drops rows past kH, but columns have no such test, so x0
    // + size must stay within kW.
    const int size = 128;
    const std::vector<uint8_t> person = personPicture(c, size);
    // personPicture has already recorded the failure; the empty result makes checkHostStates skip
    // every render.
    if (person.empty()) return {};
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    // Fills every pixel with the opaque wall colour before the person is copied over it.
    for (size_t i = 0; i < out.size(); i += 4) {
        out[i] = 52;
        out[i + 1] = 54;
        out[i + 2] = 60;
        out[i + 3] = 255;
    }
    const int x0 = 100, y0 = 40;
    // Both pictures are bottom row first, so row y of the person lands on row y0 + y of the scene
    // without flipping.
    for (int y = 0; y < size && y0 + y < kH; ++y)
        for (int x = 0; x < size; ++x)
            for (size_t i = 0; i < 4; ++i)
                out[(size_t(y0 + y) * kW + size_t(x0 + x)) * 4 + i] =
                    person[(size_t(y) * size + size_t(x)) * 4 + i];
    return out;
}

// Returns the first entry with exactly that name, or nullptr; the caller turns a missing name into
// one failed check.
const host::ParameterInfo* find(const std::vector<host::ParameterInfo>& table, const char* name) {
    for (const host::ParameterInfo& p : table)
        if (p.name == name) return &p;
    return nullptr;
}

/// Frames of a fresh instance under `state` (none: GL's initial state); empty on failure.
std::vector<uint8_t> renderUnder(Checks& c, const host::PluginLibrary& lib,
                                 const std::vector<host::ParameterInfo>& table,
                                 const std::vector<uint8_t>& picture, const host::HostState* state,
                                 float key) {
    host::HostFramebuffer output;
    host::HostTexture input;
    // A null state means GL's initial state on a plain framebuffer; only a state with srgbOutput
    // gets a GL_SRGB8_ALPHA8 output.
    const bool srgb = state && state->srgbOutput;
    if (!WIN_CHECK(c, output.create(kW, kH, srgb ? GL_SRGB8_ALPHA8 : 0) &&
                          input.create(kW, kH, picture.data())))
        return {};
    // Cleared to transparent black so every render starts from the same bytes.
    output.clear(0, 0, 0, 0);
    std::vector<uint8_t> pixels;
    {
        // This label prefixes every failure from this render, including those the instance's state
        // handler reports.
        const std::string what = state ? state->name : "GL's initial state";
        host::PluginInstance instance(lib, output, [&c, what](const std::string& m) {
            c.fail(what + ": GL state not as the host left it: " + m);
        });
        // The state's two callbacks go to the instance; with a null state none are installed.
        if (state) instance.setHostState({state->leave, state->clear});
        const host::ParameterInfo* keyParameter = find(table, "Subject Key");
        const host::ParameterInfo* gaps = find(table, "Word Gaps");
        const host::ParameterInfo* layer = find(table, "Word Layer");
        // The chain stops at the first failure. ok then stays false and no pixels are read, and
        // the empty result fails the comparison in checkHostStates.
        bool ok = WIN_CHECK(c, keyParameter && gaps && layer) && instance.instantiate(kW, kH) &&
                  instance.setFloat(keyParameter->index, key) == FF_SUCCESS &&
                  instance.setFloat(gaps->index, 0.0f) == FF_SUCCESS &&
                  instance.setFloat(layer->index, 1.0f) == FF_SUCCESS;
        for (int f = 0; ok && f < kFrames; ++f)
            ok = instance.processFrame(&input) == FF_SUCCESS;
        if (WIN_CHECK_MSG(c, ok, what + ": a call failed")) pixels = output.readRgba8();
        instance.deinstantiate();
    }
    // Released only after the instance's scope has closed, so the instance never outlives its
    // output or input.
    input.release();
    output.release();
    return pixels;
}

// Counts pixels, not channels: a pixel counts once when any channel differs by more than 1. So
// (10, 20, 30, 255) against (11, 22, 30, 255) adds one. Only the length of the shorter buffer is
// compared, and two empty buffers give 0.
size_t differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            if (std::abs(int(a[i + k]) - int(b[i + k])) > 1) {
                ++count;
                break;
            }
    return count;
}

} // namespace

void checkHostStates(Checks& c, const host::PluginLibrary& lib,
                     const std::vector<host::ParameterInfo>& table) {
    const std::vector<uint8_t> picture = scene(c);
    // Without the photograph no render is attempted; personPicture has already recorded why.
    if (picture.empty()) return;
    // Two values for the Subject Key parameter, each with its own label in the printed lines and
    // the failures.
    const struct {
        const char* name;
        float key;
    } keys[] = {{"person key", 6.0f}, {"bright subject", 1.0f}};
    for (const auto& k : keys) {
        // Reference under GL's initial state, rebuilt for each key because the key changes the
        // picture.
        const std::vector<uint8_t> plain = renderUnder(c, lib, table, picture, nullptr, k.key);
        // The sRGB state has its own reference: the same framebuffer, GL_FRAMEBUFFER_SRGB off.
        host::HostState srgbOnly{"sRGB framebuffer, GL_FRAMEBUFFER_SRGB off", [] {}, [] {}, true};
        // Reference for sRGB states; its callbacks are empty, so it differs from plain only in the
        // framebuffer format.
        const std::vector<uint8_t> plainSrgb =
            renderUnder(c, lib, table, picture, &srgbOnly, k.key);
        for (size_t s = 0; s < host::kHostStateCount; ++s) {
            const host::HostState& state = host::kHostStates[s];
            // Picks the reference on the same framebuffer format, so the sRGB encoding itself is
            // never counted as a difference.
            const std::vector<uint8_t>& expected = state.srgbOutput ? plainSrgb : plain;
            const std::vector<uint8_t> got = renderUnder(c, lib, table, picture, &state, k.key);
            const size_t differing = differingPixels(got, expected);
            std::printf("host state, %s, %s: %zu px differ\n", k.name, state.name, differing);
            // Passes only with a non-empty frame of the reference's size and no differing pixel. A
            // failed reference render therefore fails every state compared with it.
            WIN_CHECK_MSG(c, !got.empty() && got.size() == expected.size() && differing == 0,
                          std::string(k.name) + " under " + state.name + ": " +
                              std::to_string(differing) + " px differ");
        }
    }
}

} // namespace wintest
