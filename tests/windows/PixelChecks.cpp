/*
 * Renders small frames with the DLL and compares the read-back bytes with the values the settings
 * should give. Mix 0 must return the input exactly, and each background and look must fill the
 * frame with one colour. A beat flash must be full white on the beat and fade after it, and the
 * person key must keep a face and remove the backdrop of a photograph. Each check owns one
 * PixelRun, which creates the host targets and the instance in start, sets parameters and options
 * by name, and releases everything in its destructor. checkPixels runs the four checks in order;
 * personPicture is also used by the host-state checks.
 */
#include "PixelChecks.h"

#include "host/HostGl.h"
#include "host/PluginInstance.h"

#include <stb_image.h>

#include <windows.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace wintest {
namespace {

using Rgbaf = std::array<float, 4>;

/// One instance at a small size with its own output and input, parameters set by name
/// and option by element name, as a host's user would.
class PixelRun {
  public:
    // Holds references to the checker, library and table, so all three must outlive the run;
    // nothing is created until start.
    PixelRun(Checks& c, const host::PluginLibrary& lib,
             const std::vector<host::ParameterInfo>& table)
        : c_(c), lib_(lib), table_(table) {}
    // Deinstantiates only if start got as far as making the instance, then releases the host's own
    // GL objects.
    ~PixelRun() {
        if (instance_) instance_->deinstantiate();
        input_.release();
        output_.release();
    }

    // Must be called, and succeed, before set, choose or render, which use the instance without
    // testing it. picture must hold width × height RGBA bytes.
    bool start(int width, int height, const std::vector<uint8_t>& picture) {
        if (!WIN_CHECK(c_, output_.create(width, height) &&
                               input_.create(width, height, picture.data())))
            return false;
        // Cleared to transparent black so pixels the plug-in does not draw read as zero.
        output_.clear(0, 0, 0, 0);
        // The instance draws into output_ and reports any GL state it did not restore as a
        // failure.
        instance_.reset(new host::PluginInstance(lib_, output_, [this](const std::string& m) {
            c_.fail("GL state not restored: " + m);
        }));
        return WIN_CHECK(c_, instance_->instantiate(width, height));
    }

    // A missing name is already a failure recorded by find, so the value is skipped rather than
    // sent.
    void set(const char* name, float value) {
        const host::ParameterInfo* p = find(name);
        if (p)
            WIN_CHECK_MSG(c_, instance_->setFloat(p->index, value) == FF_SUCCESS,
                          std::string("set ") + name);
    }

    // Finds the element among the option's names and sends the matching value through set. A
    // missing element or a missing parameter records a failure and sends nothing.
    void choose(const char* name, const char* element) {
        const host::ParameterInfo* p = find(name);
        for (size_t i = 0; p && i < p->optionNames.size(); ++i)
            if (p->optionNames[i] == element) return set(name, p->optionValues[i]);
        c_.fail(std::string("no option \"") + element + "\" in " + name);
    }

    // The tempo and bar phase go to the instance before each frame, so the plug-in sees the host's
    // beat for that frame.
    bool render(float bpm, float barPhase) {
        instance_->setBeatInfo(bpm, barPhase);
        return WIN_CHECK(c_, instance_->processFrame(&input_) == FF_SUCCESS);
    }

    std::vector<uint8_t> output() const { return output_.readRgba8(); }
    int width() const { return output_.width; }
    int height() const { return output_.height; }

    /// Every output pixel within `tolerance` (in 1/255) of one colour.
    void expectEverywhere(const Rgbaf& want, int tolerance, const std::string& what) {
        // Counts channels, not pixels: each byte is compared with want's matching channel scaled
        // to 0–255. With tolerance 1, a want of 1 accepts 254 and 255. An empty read-back also
        // fails.
        const std::vector<uint8_t> pixels = output();
        size_t bad = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (std::fabs(float(pixels[i]) - want[i % 4] * 255.0f) > float(tolerance)) ++bad;
        WIN_CHECK_MSG(c_, bad == 0 && !pixels.empty(),
                      what + ": " + std::to_string(bad) + " channels off");
    }

  private:
    // A missing name records one failure here, so callers need not report it again.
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
    // Empty until start builds it; the destructor tests it before deinstantiating.
    std::unique_ptr<host::PluginInstance> instance_;
};

// Fully transparent black, so only what the plug-in draws itself shows in the output.
std::vector<uint8_t> transparentPicture(int width, int height) {
    return std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0);
}

// Opaque, and no two neighbours alike: any resampling or blending shows.
std::vector<uint8_t> variedPicture(int width, int height) {
    // Each colour byte is (i × 97 + (i / 4) × 13) mod 256 and every alpha byte is 255. Bytes 0, 1
    // and 2 are 0, 97 and 194, and byte 4 is (388 + 13) mod 256 = 145.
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
    // Mix 0 must return the input byte for byte, even after three frames with a moving bar phase.
    run.set("Mix", 0.0f);
    for (int f = 0; f < 3; ++f)
        if (!run.render(120.0f, f * 0.1f)) return;
    // Exact equality, not a tolerance: any resampling, blending or colour conversion of the varied
    // picture fails it.
    WIN_CHECK_MSG(c, run.output() == picture, "\"Mix\" 0 does not give the input exactly");
}

void checkBackgroundModes(Checks& c, const host::PluginLibrary& lib,
                          const std::vector<host::ParameterInfo>& table) {
    // Each case is a Background and Look pair, with the single colour the whole frame must take.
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
    // One instance runs every case. Both options are chosen again each time, so no case depends on
    // the one before.
    if (!run.start(16, 12, transparentPicture(16, 12))) return;
    // Words are off, so only the background reaches the frame.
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
    // Transparent input, words off and a black background: only the flash can light the frame.
    if (!run.start(16, 12, transparentPicture(16, 12))) return;
    run.set("Show Words", 0.0f);
    run.choose("Background", "Black");
    run.set("Beat Flash", 1.0f);
    // The first frame samples the host's bar phase; the change in the next syncs the beat to it.
    if (!run.render(120.0f, 0.0f) || !run.render(120.0f, 0.25f)) return;
    run.expectEverywhere({1, 1, 1, 1}, 1, "flash on the beat");
    // 0.375 − 0.25 = 0.125 of a bar, which is half a beat with four beats to the bar.
    if (!run.render(120.0f, 0.375f)) return;
    // The expected level is exp(−3) ≈ 0.050, about 13 of 255, with one step of tolerance.
    const float grey = std::exp(-6.0f * 0.5f);
    run.expectEverywhere({grey, grey, grey, 1}, 1, "flash half a beat later");
}

} // namespace

std::vector<uint8_t> personPicture(Checks& c, int size) {
    char self[MAX_PATH] = {};
    // GetModuleFileNameA returns the length of the path it wrote, which sets the size of the
    // string.
    const std::string program(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    // Cutting after the last slash keeps the program's directory. With no slash, find_last_of
    // gives npos, npos + 1 is 0, and the path stays relative.
    const std::string path =
        program.substr(0, program.find_last_of("\\/") + 1) + "test-photos\\astronaut.png";
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as no bytes, and then stb_image is not called at all.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    int w = 0, h = 0, channels = 0;
    // The last argument asks stb_image for four channels whatever the file holds, so the indexing
    // below can assume RGBA.
    stbi_uc* pixels = bytes.empty() ? nullptr
                                    : stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h,
                                                            &channels, 4);
    if (!WIN_CHECK_MSG(c, pixels != nullptr, "cannot read " + path)) return {};
    std::vector<uint8_t> out(size_t(size) * size_t(size) * 4);
    const int step = w / size; // the photograph is square, a multiple of every size used
    // Each output channel is the truncated mean of a step × step block; with a photograph four
    // times size wide, step is 4 and 16 samples are averaged. Output row y reads source rows
    // counted from the bottom, which gives the bottom-row-first order of the other pictures.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int i = 0; i < 4; ++i) {
                int sum = 0;
                for (int sy = 0; sy < step; ++sy)
                    for (int sx = 0; sx < step; ++sx) // the file's rows are top first
                        sum += pixels[(size_t(h - 1 - (y * step + sy)) * w + x * step + sx) * 4 +
                                      size_t(i)];
                out[(size_t(y) * size + x) * 4 + size_t(i)] = uint8_t(sum / (step * step));
            }
    // Freed only after the copy; the early return above happens only when nothing was loaded.
    stbi_image_free(pixels);
    return out;
}

namespace {

/// Mean red (0 to 255) over a box given as fractions of the picture, top-left origin.
double meanRed(const std::vector<uint8_t>& rgba, int width, int height, double x0, double y0,
               double x1, double y1) {
    // The fractions are truncated to whole pixels: on a 128-pixel picture, x0 0.36 and x1 0.52
    // give columns 46 to 65. Rows are flipped because the buffer is bottom row first. An empty box
    // returns −1.
    double sum = 0;
    int n = 0;
    for (int y = int(y0 * height); y < int(y1 * height); ++y)
        for (int x = int(x0 * width); x < int(x1 * width); ++x, ++n)
            sum += rgba[(size_t(height - 1 - y) * width + x) * 4];
    return n ? sum / n : -1.0;
}

// The person key on a photograph: the net runs in the DLL on this context. Accent silhouette
// over black: the face is accent red under the person key, the backdrop black; under
// "Whole Picture" the backdrop is red too. A threshold above every probability keys nothing.
void checkPersonKey(Checks& c, const host::PluginLibrary& lib,
                    const std::vector<host::ParameterInfo>& table) {
    const int size = 128;
    const std::vector<uint8_t> picture = personPicture(c, size);
    if (picture.empty()) return;
    PixelRun run(c, lib, table);
    if (!run.start(size, size, picture)) return;
    // Words and floor shadow are off, so only the keyed silhouette and the black background
    // remain.
    run.set("Show Words", 0.0f);
    run.set("Floor Shadow", 0.0f);
    run.choose("Background", "Black");
    run.choose("Look", "Accent Silhouette");
    run.choose("Subject Key", "Person (AI)");
    for (int f = 0; f < 3; ++f)
        if (!run.render(120.0f, f * 0.1f)) return;
    std::vector<uint8_t> out = run.output();
    // Three fixed boxes in top-left fractions of the photograph: the face, a patch of backdrop
    // beside it, and the top-left corner.
    const double face = meanRed(out, size, size, 0.36, 0.14, 0.52, 0.33);
    const double backdrop = meanRed(out, size, size, 0.59, 0.04, 0.72, 0.27);
    const double corner = meanRed(out, size, size, 0.0, 0.0, 0.12, 0.23);
    // The levels are printed before the checks, so a failed run still shows what was measured.
    std::printf("person key: mean red face %.1f, backdrop %.1f, corner %.1f\n", face, backdrop,
                corner);
    WIN_CHECK_MSG(c, face > 0.85 * 247, "person key: the face is not kept");
    WIN_CHECK_MSG(c, backdrop < 0.1 * 247 && corner < 0.1 * 247,
                  "person key: the backdrop is not keyed out");

    // The same instance continues with only the key changed, and after one more frame the corner's
    // red must be above 95 % of 247.
    run.choose("Subject Key", "Whole Picture");
    if (!run.render(120.0f, 0.3f)) return;
    out = run.output();
    WIN_CHECK_MSG(c, meanRed(out, size, size, 0.0, 0.0, 0.12, 0.23) > 0.95 * 247,
                  "whole picture: the backdrop is not kept");

    run.choose("Subject Key", "Person (AI)");
    // Threshold 1 with softness 0 keys nothing in, so every pixel must be the black background.
    run.set("Key Threshold", 1.0f);
    run.set("Key Softness", 0.0f);
    if (!run.render(120.0f, 0.4f)) return;
    run.expectEverywhere({0, 0, 0, 1}, 1, "person key, threshold 1: nothing keyed in");
}

} // namespace

// Each check builds its own instance and returns early only from itself, so a failure in one still
// lets the rest run.
void checkPixels(Checks& c, const host::PluginLibrary& lib,
                 const std::vector<host::ParameterInfo>& table) {
    checkMixZeroGivesTheInput(c, lib, table);
    checkBackgroundModes(c, lib, table);
    checkBeatFlash(c, lib, table);
    checkPersonKey(c, lib, table);
}

} // namespace wintest
