// blazonet-host: loads a built plug-in the way a VJ host does, prints what it
// offers (identity and parameter table) and renders a few frames to a PNG.
#include "host/HeadlessGl.h"
#include "host/Png.h"
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Printed for -h and --help, which then exit 0, and for an unknown or missing argument, which then
// exits 2.
void printUsage() {
    std::printf("usage: blazonet-host PLUGIN [--list] [--frames N] [--size WxH] [--png OUT.png]\n"
                "Prints the plug-in's identity and parameters; with --png renders N frames\n"
                "(default 30) of a test picture at WxH (default 640x360) and saves the last.\n"
                "--list prints only the parameters, one a line for scripts: index, name, type\n"
                "and default separated by tabs, then each option as NAME=VALUE.\n");
}

// Each parameter gets one tab-separated line. A text parameter shows its default text; any other
// shows std::to_string of its default, so 0.5 prints as 0.500000.
void printList(const host::PluginLibrary& lib) {
    for (const host::ParameterInfo& p : lib.parameters()) {
        std::printf("%u\t%s\t%s\t%s", p.index, p.name.c_str(), host::parameterTypeName(p.type),
                    p.isText() ? p.defaultText.c_str() : std::to_string(p.defaultValue).c_str());
        // Names and values are paired only up to the shorter list, so an option name without a
        // value is left out.
        for (size_t i = 0; i < p.optionNames.size() && i < p.optionValues.size(); ++i)
            std::printf("\t%s=%g", p.optionNames[i].c_str(), double(p.optionValues[i]));
        std::printf("\n");
    }
}

// Stops after a single line when the plug-in gives no identity record. Otherwise it prints the
// identity, the description and about texts, the range of input frame counts, and then a
// fixed-width table with one row per parameter.
void printTable(const host::PluginLibrary& lib) {
    host::PluginIdentity id;
    if (!lib.identity(id)) {
        std::printf("plug-in gives no information record\n");
        return;
    }
    // Any type other than effect or source is printed as mixer.
    std::printf("%s  [%s]  FFGL %u.%u  version %u.%u  %s\n", id.name.c_str(), id.uniqueId.c_str(),
                id.apiMajor, id.apiMinor, id.versionMajor, id.versionMinor,
                id.type == FF_EFFECT   ? "effect"
                : id.type == FF_SOURCE ? "source"
                                       : "mixer");
    std::printf("%s\n%s\n", id.description.c_str(), id.about.c_str());
    std::printf("inputs %u..%u\n\n", lib.capability(FF_CAP_MINIMUM_INPUT_FRAMES),
                lib.capability(FF_CAP_MAXIMUM_INPUT_FRAMES));
    std::printf("%3s  %-24s %-9s %-11s %-10s %-18s %s\n", "#", "name", "type", "group", "default",
                "range", "options");
    for (const host::ParameterInfo& p : lib.parameters()) {
        std::string def, range;
        // A text parameter shows its default in quotes and leaves the range empty. A numeric one
        // shows its default and "min .. max" through %g, e.g. "0 .. 1".
        if (p.isText()) {
            def = "\"" + p.defaultText + "\"";
        } else {
            char b[64];
            std::snprintf(b, sizeof b, "%g", double(p.defaultValue));
            def = b;
            std::snprintf(b, sizeof b, "%g .. %g", double(p.minimum), double(p.maximum));
            range = b;
        }
        std::string options;
        // Options are listed with their index, e.g. "0 A, 1 B".
        for (size_t i = 0; i < p.optionNames.size(); ++i)
            options += (i ? ", " : "") + std::to_string(i) + " " + p.optionNames[i];
        std::printf("%3u  %-24s %-9s %-11s %-10s %-18s %s\n", p.index, p.name.c_str(),
                    host::parameterTypeName(p.type), p.group.c_str(), def.c_str(), range.c_str(),
                    options.c_str());
    }
}

// A soft disc keyed in alpha on a dark gradient: something for every key to find.
std::vector<uint8_t> testPicture(int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            // Distance from the disc centre (0.5, 0.45) in units of the height. The x offset is
            // scaled by w/h (about 1.78 at 640x360) so the disc stays round; its radius of 0.3 is
            // 108 pixels at a height of 360.
            const float d = std::hypot((u - 0.5f) * w / h, v - 0.45f);
            const bool inside = d < 0.3f;
            // Row y = 0 is stored first, and writePng takes the first row as the bottom one, so
            // the disc centre sits a little below the middle.
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = inside ? 230 : uint8_t(40 * u);
            p[1] = inside ? uint8_t(120 + 100 * v) : 30;
            p[2] = inside ? 90 : uint8_t(60 * v);
            // Alpha is 255 inside the disc and 0 everywhere else.
            p[3] = inside ? 255 : 0;
        }
    return rgba;
}

} // namespace

int main(int argc, char** argv) {
    std::string plugin, png;
    int frames = 30, width = 640, height = 360;
    bool list = false;
    // The first argument that does not start with '-' names the plug-in; any further such argument
    // is reported as unknown.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that takes a value matches only when another argument follows it. A trailing
        // "--frames" therefore falls through to the unknown-argument branch and exits 2.
        const bool hasValue = i + 1 < argc;
        if (a == "--frames" && hasValue)
            frames = std::atoi(argv[++i]);
        else if (a == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 ||
                height <= 0) {
                std::fprintf(stderr, "blazonet-host: --size wants WxH, e.g. 1280x720\n");
                return 2;
            }
        } else if (a == "--png" && hasValue)
            png = argv[++i];
        else if (a == "--list")
            list = true;
        else if (a == "-h" || a == "--help") {
            printUsage();
            return 0;
        } else if (a[0] != '-' && plugin.empty())
            plugin = a;
        else {
            std::fprintf(stderr, "blazonet-host: unknown argument '%s'\n", a.c_str());
            printUsage();
            return 2;
        }
    }
    if (plugin.empty()) {
        printUsage();
        return 2;
    }

    // The GL context is created and its entry points loaded before anything else, because texture
    // creation and every plug-in call below need a current context.
    std::string error;
    host::HeadlessGl gl;
    if (!gl.create(error)) {
        std::fprintf(stderr, "blazonet-host: %s\n", error.c_str());
        return 1;
    }
    if (!host::loadHostGl()) {
        std::fprintf(stderr, "blazonet-host: the GL context lacks entry points the host needs\n");
        return 1;
    }
    host::PluginLibrary lib;
    if (!lib.open(plugin, error)) {
        std::fprintf(stderr, "blazonet-host: %s\n", error.c_str());
        return 1;
    }
    // --list prints only the parameter lines and skips the identity table.
    if (list) {
        printList(lib);
        return 0;
    }
    printTable(lib);
    // Without --png the run ends after the table, and no textures or instance are created.
    if (png.empty()) return 0;

    host::HostFramebuffer output;
    host::HostTexture input;
    const std::vector<uint8_t> picture = testPicture(width, height);
    if (!output.create(width, height) || !input.create(width, height, picture.data())) {
        std::fprintf(stderr, "blazonet-host: cannot create %dx%d host textures\n", width, height);
        return 1;
    }
    int status = 0;
    {
        // The instance lives only in this block, so it is destroyed before the textures are
        // released and before FF_DEINITIALISE is sent.
        host::PluginInstance instance(lib, output);
        if (!instance.instantiate(width, height)) {
            std::fprintf(stderr, "blazonet-host: the plug-in refused to instantiate\n");
            status = 1;
        }
        for (int f = 0; status == 0 && f < frames; ++f) {
            // The phase is f / 120 wrapped into [0, 1), so frame 60 gives 0.5 and frame 120 gives
            // 0. One bar of four beats at 120 bpm lasts 2 s, which is 120 frames at 60 frames a
            // second.
            instance.setBeatInfo(120.0f, std::fmod(f / 60.0f * 0.5f, 1.0f));
            // The first failed frame sets status, and that ends the loop.
            if (instance.processFrame(&input) != FF_SUCCESS) {
                std::fprintf(stderr, "blazonet-host: frame %d failed\n", f);
                status = 1;
            }
        }
        // Only the output of the last rendered frame is read back and saved.
        if (status == 0 && !host::writePng(png, width, height, output.readRgba8())) {
            std::fprintf(stderr, "blazonet-host: cannot write %s\n", png.c_str());
            status = 1;
        }
        if (status == 0)
            std::printf("\nrendered %d frames at %dx%d (%s) to %s\n", frames, width, height,
                        gl.renderer().c_str(), png.c_str());
    }
    // The textures are released while the context in gl still exists, and the library is
    // deinitialised last.
    input.release();
    output.release();
    lib.call(FF_DEINITIALISE, FFMixed{});
    return status;
}
