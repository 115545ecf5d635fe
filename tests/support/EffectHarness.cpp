/*
 * Drives the plug-in the way a host would. The plug-in library is loaded once per process, and
 * start() then creates a GL output texture and an instance bound to it. Tests set parameters by
 * name, upload a padded input, render some frames and read the output back as an Image. start()
 * must succeed before any setter, render or output call, because those calls use instance_ and the
 * textures it creates.
 */
#include "support/EffectHarness.h"

#include "support/GlTest.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace testsupport {

Image::Image(int w, int h, Rgba8 fill) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {
    // Steps four bytes at a time, so every pixel gets the same RGBA fill.
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::copy(fill.begin(), fill.end(), &rgba[i]);
}

Rgba8 Image::at(int x, int y) const {
    // Pixels are row-major with four bytes each: in a width-3 image, (2, 1) starts at (1*3+2)*4 =
    // 20.
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void Image::set(int x, int y, Rgba8 c) {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    std::copy(c.begin(), c.end(), &rgba[i]);
}

void Image::fillRect(int x0, int y0, int x1, int y1, Rgba8 c) {
    // Clamped to the image, with x1 and y1 exclusive; a rectangle wholly outside writes nothing.
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            set(x, y, c);
}

::testing::AssertionResult nearRgba(const Rgba8& got, const Rgbaf& want, int tolerance) {
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        // want holds 0..1 channels scaled to bytes: 0.5 gives 127.5, so 128 passes at tolerance 1
        // and 126 fails.
        const float expected = want[size_t(i)] * 255.0f;
        if (std::fabs(float(got[size_t(i)]) - expected) > float(tolerance)) ok = false;
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2]) << ", "
           << int(got[3]) << "), want (" << want[0] * 255.0f << ", " << want[1] * 255.0f << ", "
           << want[2] * 255.0f << ", " << want[3] * 255.0f << ") within " << tolerance << "/255";
}

const host::PluginLibrary& pluginLibrary() {
    // Opened once and never freed. A failed open is reported once but still cached, so later
    // start() calls stop at isOpen() without a second failure.
    static host::PluginLibrary* library = nullptr; // stays loaded for the whole process
    if (!library) {
        auto* opened = new host::PluginLibrary();
        std::string error;
        if (!opened->open(pluginPath(), error)) ADD_FAILURE() << error;
        library = opened;
    }
    return *library;
}

EffectHarness::~EffectHarness() {
    // The instance is destroyed first, while the textures it was given still exist.
    instance_.reset();
    input_.release();
    output_.release();
}

bool EffectHarness::start(int width, int height, uint32_t outputFormat) {
    // The context and the host's GL entry points must exist before any texture is created.
    if (!ensureGlContext()) return false;
    if (!host::loadHostGl()) {
        ADD_FAILURE() << "the context lacks the host's GL entry points";
        return false;
    }
    const host::PluginLibrary& library = pluginLibrary();
    if (!library.isOpen()) return false;
    parameters_ = library.parameters();
    if (!output_.create(width, height, outputFormat)) {
        ADD_FAILURE() << "cannot create a " << width << "x" << height << " output";
        return false;
    }
    output_.clear(0, 0, 0, 0);
    instance_ = std::make_unique<host::PluginInstance>(
        library, output_, [](const std::string& message) { ADD_FAILURE() << message; });
    // The host state is handed over before instantiate, so the plug-in sees it from its first
    // frame.
    instance_->setHostState(hostState_);
    if (!instance_->instantiate(width, height)) {
        ADD_FAILURE() << "the plug-in refused to instantiate at " << width << "x" << height;
        return false;
    }
    return true;
}

int32_t EffectHarness::parameter(const std::string& name) const {
    // Linear search by name; an unknown name records a failure and yields -1, which set and
    // setText skip.
    for (const host::ParameterInfo& p : parameters_)
        if (p.name == name) return int32_t(p.index);
    ADD_FAILURE() << "no parameter named \"" << name << "\"";
    return -1;
}

void EffectHarness::set(const std::string& name, float value) {
    const int32_t index = parameter(name);
    if (index < 0) return;
    EXPECT_EQ(instance_->setFloat(uint32_t(index), value), FF_SUCCESS) << name;
}

void EffectHarness::setText(const std::string& name, const std::string& text) {
    const int32_t index = parameter(name);
    if (index < 0) return;
    EXPECT_EQ(instance_->setText(uint32_t(index), text.c_str()), FF_SUCCESS) << name;
}

void EffectHarness::setBeatInfo(float bpm, float barPhase) {
    instance_->setBeatInfo(bpm, barPhase);
}

bool EffectHarness::setInput(const Image& image, int hardwareWidth, int hardwareHeight) {
    // The padding is loud (opaque magenta), so reading beyond the image shows.
    Image padded(std::max(hardwareWidth, image.width), std::max(hardwareHeight, image.height),
                 {255, 0, 255, 255});
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            padded.set(x, y, image.at(x, y));
    // The texture takes the padded size: a 100x50 image in a 128x64 texture has magenta in columns
    // 100..127 and rows 50..63.
    if (!input_.create(padded.width, padded.height, padded.rgba.data())) {
        ADD_FAILURE() << "cannot upload a " << padded.width << "x" << padded.height << " input";
        return false;
    }
    // Only after the upload is the reported size cut back to the image itself.
    input_.width = image.width; // the host reports the used part of a larger texture
    input_.height = image.height;
    return true;
}

void EffectHarness::setOption(const std::string& name, const std::string& option) {
    for (const host::ParameterInfo& p : parameters_) {
        if (p.name != name) continue;
        // Bounded by the shorter list, so a name without a value is never matched.
        for (size_t i = 0; i < p.optionNames.size() && i < p.optionValues.size(); ++i)
            if (p.optionNames[i] == option) return set(name, p.optionValues[i]);
        ADD_FAILURE() << name << " has no option \"" << option << "\"";
        return;
    }
    ADD_FAILURE() << "no parameter named \"" << name << "\"";
}

void EffectHarness::showPersonKeyOnly() {
    set("Show Words", 0.0f);
    set("Beat Flash", 0.0f);
    set("Floor Shadow", 0.0f);
    // Options go through their names, so the tests do not depend on the values behind them.
    setOption("Look", "Accent Silhouette");
    setOption("Background", "Black");
    setOption("Subject Key", "Person (AI)");
}

bool EffectHarness::render(int frames) {
    // Stops at the first frame that fails and reports its zero-based number.
    for (int f = 0; f < frames; ++f) {
        const FFUInt32 result = instance_->processFrame(&input_);
        if (result != FF_SUCCESS) {
            ADD_FAILURE() << "frame " << f << " failed";
            return false;
        }
    }
    return true;
}

Image EffectHarness::output() const {
    Image image;
    image.width = output_.width;
    image.height = output_.height;
    // The size comes from the output texture, and the pixels are read back as RGBA8.
    image.rgba = output_.readRgba8();
    return image;
}

} // namespace testsupport
