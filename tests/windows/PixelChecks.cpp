#include "PixelChecks.h"

#include "host/HostGl.h"
#include "host/PluginInstance.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace wintest {
namespace {

using Rgbaf = std::array<float, 4>;

/// One instance at a small size with its own output and input, parameters set by name
/// and option by element name, as a host's user would.
class PixelRun {
  public:
    PixelRun(Checks& c, const host::PluginLibrary& lib,
             const std::vector<host::ParameterInfo>& table)
        : c_(c), lib_(lib), table_(table) {}
    ~PixelRun() {
        if (instance_) instance_->deinstantiate();
        input_.release();
        output_.release();
    }

    bool start(int width, int height, const std::vector<uint8_t>& picture) {
        if (!WIN_CHECK(c_, output_.create(width, height) &&
                               input_.create(width, height, picture.data())))
            return false;
        output_.clear(0, 0, 0, 0);
        instance_.reset(new host::PluginInstance(lib_, output_, [this](const std::string& m) {
            c_.fail("GL state not restored: " + m);
        }));
        return WIN_CHECK(c_, instance_->instantiate(width, height));
    }

    void set(const char* name, float value) {
        const host::ParameterInfo* p = find(name);
        if (p)
            WIN_CHECK_MSG(c_, instance_->setFloat(p->index, value) == FF_SUCCESS,
                          std::string("set ") + name);
    }

    void choose(const char* name, const char* element) {
        const host::ParameterInfo* p = find(name);
        for (size_t i = 0; p && i < p->optionNames.size(); ++i)
            if (p->optionNames[i] == element) return set(name, p->optionValues[i]);
        c_.fail(std::string("no option \"") + element + "\" in " + name);
    }

    bool render(float bpm, float barPhase) {
        instance_->setBeatInfo(bpm, barPhase);
        return WIN_CHECK(c_, instance_->processFrame(&input_) == FF_SUCCESS);
    }

    std::vector<uint8_t> output() const { return output_.readRgba8(); }

    /// Every output pixel within `tolerance` (in 1/255) of one colour.
    void expectEverywhere(const Rgbaf& want, int tolerance, const std::string& what) {
        const std::vector<uint8_t> pixels = output();
        size_t bad = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (std::fabs(float(pixels[i]) - want[i % 4] * 255.0f) > float(tolerance)) ++bad;
        WIN_CHECK_MSG(c_, bad == 0 && !pixels.empty(),
                      what + ": " + std::to_string(bad) + " channels off");
    }

  private:
    const host::ParameterInfo* find(const char* name) {
        for (const host::ParameterInfo& p : table_)
            if (p.name == name) return &p;
        c_.fail(std::string("no parameter \"") + name + "\"");
        return nullptr;
    }

    Checks& c_;
    const host::PluginLibrary& lib_;
    const std::vector<host::ParameterInfo>& table_;
    host::HostFramebuffer output_;
    host::HostTexture input_;
    std::unique_ptr<host::PluginInstance> instance_;
};

std::vector<uint8_t> transparentPicture(int width, int height) {
    return std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0);
}

// Opaque, and no two neighbours alike: any resampling or blending shows.
std::vector<uint8_t> variedPicture(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 4 == 3 ? 255 : uint8_t((i * 97 + i / 4 * 13) % 256);
    return rgba;
}

void checkMixZeroGivesTheInput(Checks& c, const host::PluginLibrary& lib,
                               const std::vector<host::ParameterInfo>& table) {
    const std::vector<uint8_t> picture = variedPicture(32, 18);
    PixelRun run(c, lib, table);
    if (!run.start(32, 18, picture)) return;
    run.set("Mix", 0.0f);
    for (int f = 0; f < 3; ++f)
        if (!run.render(120.0f, f * 0.1f)) return;
    WIN_CHECK_MSG(c, run.output() == picture, "\"Mix\" 0 does not give the input exactly");
}

void checkBackgroundModes(Checks& c, const host::PluginLibrary& lib,
                          const std::vector<host::ParameterInfo>& table) {
    struct Case {
        const char* background;
        const char* look;
        Rgbaf want;
    } cases[] = {
        {"Accent Color", "Black Silhouette", {0.97f, 0.04f, 0.04f, 1}},
        {"Accent Color", "Accent Silhouette", {0, 0, 0, 1}},
        {"Black", "Natural", {0, 0, 0, 1}},
        {"White", "Natural", {1, 1, 1, 1}},
        {"Transparent", "Natural", {0, 0, 0, 0}},
    };
    PixelRun run(c, lib, table);
    if (!run.start(16, 12, transparentPicture(16, 12))) return;
    run.set("Show Words", 0.0f);
    for (const Case& k : cases) {
        run.choose("Background", k.background);
        run.choose("Look", k.look);
        if (!run.render(120.0f, 0.0f)) return;
        run.expectEverywhere(k.want, 1, std::string(k.background) + ", " + k.look);
    }
}

void checkBeatFlash(Checks& c, const host::PluginLibrary& lib,
                    const std::vector<host::ParameterInfo>& table) {
    PixelRun run(c, lib, table);
    if (!run.start(16, 12, transparentPicture(16, 12))) return;
    run.set("Show Words", 0.0f);
    run.choose("Background", "Black");
    run.set("Beat Flash", 1.0f);
    // The first frame samples the host's bar phase; the change in the next syncs the beat to it.
    if (!run.render(120.0f, 0.0f) || !run.render(120.0f, 0.25f)) return;
    run.expectEverywhere({1, 1, 1, 1}, 1, "flash on the beat");
    if (!run.render(120.0f, 0.375f)) return;
    const float grey = std::exp(-6.0f * 0.5f);
    run.expectEverywhere({grey, grey, grey, 1}, 1, "flash half a beat later");
}

} // namespace

void checkPixels(Checks& c, const host::PluginLibrary& lib,
                 const std::vector<host::ParameterInfo>& table) {
    checkMixZeroGivesTheInput(c, lib, table);
    checkBackgroundModes(c, lib, table);
    checkBeatFlash(c, lib, table);
}

} // namespace wintest
