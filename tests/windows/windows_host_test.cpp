// The Windows host test: makes a WGL OpenGL 4.1 core context, loads
// Blazonet.dll with LoadLibrary and drives it only through plugMain, checking
// the host's GL state after every call. Runs on Windows or under Wine.
// Usage: blazonet-windows-test [PATH\Blazonet.dll] (default: beside the program)
#include "Check.h"
#include "HostStateChecks.h"
#include "PixelChecks.h"
#include "host/HeadlessGl.h"
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <set>
#include <string>
#include <vector>

namespace {

using wintest::Checks;

// Returns the running program's directory followed by file. With no slash in the module path, only
// file is returned, relative to the working directory.
std::string besideProgram(const char* file) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    const size_t slash = dir.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + file;
}

// True for null and for the values 1, 2, 3 and −1, which some drivers return from
// wglGetProcAddress in place of an address; such a result counts as not resolved.
bool isLookupMarker(void* p) {
    const auto v = reinterpret_cast<intptr_t>(p);
    return v == 0 || v == 1 || v == 2 || v == 3 || v == -1;
}

// OpenGL 1.1 names are not resolved by wglGetProcAddress; ours must find them
// in opengl32.dll. Later entry points come from wglGetProcAddress itself.
void checkGlLookup(Checks& c) {
    // GetModuleHandleA does not load the DLL; it finds opengl32.dll only because it is already in
    // the process.
    HMODULE openGl32 = GetModuleHandleA("opengl32.dll");
    WIN_CHECK(c, openGl32 != nullptr);
    for (const char* name : {"glBindTexture", "glDrawArrays", "glGetIntegerv", "glViewport"}) {
        void* fromWgl = reinterpret_cast<void*>(wglGetProcAddress(name));
        void* fromModule = reinterpret_cast<void*>(GetProcAddress(openGl32, name));
        // For each OpenGL 1.1 name, wglGetProcAddress must give no address, and
        // fx::lookupGlFunction must give exactly opengl32.dll's export.
        WIN_CHECK_MSG(c, isLookupMarker(fromWgl),
                      std::string("wglGetProcAddress resolves ") + name);
        WIN_CHECK_MSG(c, fromModule != nullptr && fx::lookupGlFunction(name) == fromModule,
                      std::string("no opengl32.dll fallback for ") + name);
    }
    for (const char* name : {"glCreateShader", "glBindFramebuffer", "glGetStringi"}) {
        void* fromWgl = reinterpret_cast<void*>(wglGetProcAddress(name));
        // For later entry points the lookup must return wglGetProcAddress's own address.
        WIN_CHECK_MSG(c, !isLookupMarker(fromWgl) && fx::lookupGlFunction(name) == fromWgl,
                      std::string("wglGetProcAddress result not used for ") + name);
    }
    // An unknown name must give nullptr, and fx::glLoadResult must report zero after the lookups
    // above.
    WIN_CHECK(c, fx::lookupGlFunction("glBlazonetNoSuchFunction") == nullptr);
    WIN_CHECK(c, fx::glLoadResult() == 0);
}

// The DLL's messages in the run's output, so a failed check shows what the plug-in said.
void FF_CALL printLog(const char* message) {
    // The message is printed as it comes, with no newline added, so messages carry their own line
    // ends; the null fallback supplies one.
    std::printf("plug-in: %s", message ? message : "(null)\n");
    std::fflush(stdout);
}

void checkExports(Checks& c, const std::string& dllPath) {
    // The handle comes from the load made by lib.open. GetModuleHandleA adds no reference and
    // gives null if the DLL is not loaded.
    HMODULE dll = GetModuleHandleA(dllPath.c_str());
    if (!WIN_CHECK(c, dll != nullptr)) return;
    WIN_CHECK(c, GetProcAddress(dll, "plugMain") != nullptr);
    // The callback is installed at once, so plug-in messages from every later check appear in the
    // output.
    auto setLogCallback = reinterpret_cast<void(FF_CALL*)(FFLogCallback)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "SetLogCallback")));
    if (WIN_CHECK(c, setLogCallback != nullptr)) setLogCallback(printLog);
}

// Identity and capabilities are read from the library alone, before any instance exists.
void checkIdentity(Checks& c, const host::PluginLibrary& lib) {
    host::PluginIdentity id;
    if (!WIN_CHECK(c, lib.identity(id))) return;
    WIN_CHECK(c, id.uniqueId == "WMBN");
    WIN_CHECK(c, id.name == "Wem FX Blazonet");
    WIN_CHECK(c, id.apiMajor == 2 && id.apiMinor == 1);
    WIN_CHECK(c, id.versionMajor == 1 && id.versionMinor == 0);
    WIN_CHECK(c, id.type == FF_EFFECT);
    WIN_CHECK(c, id.description ==
                     "Music-video poster cut: red/black flashing background, floor shadow, "
                     "giant lyric words on the beat, performer looks.");
    // The effect takes exactly one input frame, accepts host time, and does not declare top-left
    // texture orientation.
    WIN_CHECK(c, lib.capability(FF_CAP_MINIMUM_INPUT_FRAMES) == 1);
    WIN_CHECK(c, lib.capability(FF_CAP_MAXIMUM_INPUT_FRAMES) == 1);
    WIN_CHECK(c, lib.capability(FF_CAP_SET_TIME) == 1);
    WIN_CHECK(c, lib.capability(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION) == 0);
}

const host::ParameterInfo* findParameter(const std::vector<host::ParameterInfo>& table,
                                         const char* name) {
    for (const host::ParameterInfo& p : table)
        if (p.name == name) return &p;
    return nullptr;
}

// Each name must be non-empty and new, and each group one of the five. Each non-text default must
// lie inside its range, and each option must have as many values as names.
void checkParameterTable(Checks& c, const std::vector<host::ParameterInfo>& table) {
    WIN_CHECK(c, table.size() == 39);
    const std::set<std::string> groups = {"Performer", "Background", "Words", "Timing", "Subject"};
    std::set<std::string> names;
    for (const host::ParameterInfo& p : table) {
        // insert's second member is false for a repeat, so a repeated name fails here once for
        // each extra occurrence.
        WIN_CHECK_MSG(c, !p.name.empty() && names.insert(p.name).second,
                      "parameter " + std::to_string(p.index) + " has an empty or repeated name");
        WIN_CHECK_MSG(c, groups.count(p.group) == 1, p.name + " is in group '" + p.group + "'");
        if (!p.isText())
            WIN_CHECK_MSG(c, p.minimum <= p.defaultValue && p.defaultValue <= p.maximum,
                          p.name + " default lies outside its range");
        if (p.type == FF_TYPE_OPTION)
            WIN_CHECK_MSG(c,
                          !p.optionNames.empty() && p.optionNames.size() == p.optionValues.size(),
                          p.name + " has no option elements");
    }
    const host::ParameterInfo* words = findParameter(table, "Words");
    if (WIN_CHECK(c, words != nullptr))
        WIN_CHECK(c, words->type == FF_TYPE_TEXT && words->defaultText == "TELL|ME|WHY|BABE|SAME");
    const host::ParameterInfo* mix = findParameter(table, "Mix");
    if (WIN_CHECK(c, mix != nullptr))
        WIN_CHECK(c, mix->type == FF_TYPE_STANDARD && mix->defaultValue == 1.0f);
}

/// A host-side output and input of one size; the harness's own GL objects.
struct HostTargets {
    host::HostFramebuffer output;
    host::HostTexture input;

    // Fills the input with (i × 37) mod 251, so neighbouring bytes differ: 0, 37, 74 and so on.
    bool create(int width, int height) {
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t((i * 37) % 251);
        return output.create(width, height) && input.create(width, height, rgba.data());
    }
    // Callers release the targets only after every instance drawing into them has gone.
    void release() {
        input.release();
        output.release();
    }
};

// The handler holds c by reference, so the checker must outlive every instance given the handler.
host::StateErrorHandler recordStateErrors(Checks& c) {
    return [&c](const std::string& message) { c.fail("GL state not restored: " + message); };
}

/// Runs frames with a host tempo and a moving bar phase; counts the frames that failed.
int runFrames(host::PluginInstance& instance, const HostTargets& targets, int frames,
              int firstFrame = 0) {
    int failures = 0;
    for (int f = firstFrame; f < firstFrame + frames; ++f) {
        const float bpm = 128.0f;
        // Frames are 1/60 s apart at 128 bpm. At f = 60 the time is 1 s, which is 128 / 60 ≈ 2.133
        // beats or 0.533 of a four-beat bar; fmod keeps the phase in [0, 1).
        const float barPhase = std::fmod(f / 60.0f * bpm / 60.0f / 4.0f, 1.0f);
        if (instance.setBeatInfo(bpm, barPhase) != FF_SUCCESS) ++failures;
        if (instance.setTime(f / 60.0) != FF_SUCCESS) ++failures;
        // All three calls run on every frame even after a failure, and each failed call adds one.
        if (instance.processFrame(&targets.input) != FF_SUCCESS) ++failures;
    }
    return failures;
}

void checkOneInstance(Checks& c, const host::PluginLibrary& lib,
                      const std::vector<host::ParameterInfo>& table) {
    HostTargets targets;
    if (!WIN_CHECK(c, targets.create(320, 180))) return;
    {
        // The instance lives in an inner scope, so it is gone before targets.release.
        host::PluginInstance instance(lib, targets.output, recordStateErrors(c));
        if (WIN_CHECK(c, instance.instantiate(320, 180))) {
            if (const host::ParameterInfo* words = findParameter(table, "Words")) {
                // The text crosses the boundary into the DLL's own C runtime and back.
                WIN_CHECK(c, instance.setText(words->index, "HELLO|WINE") == FF_SUCCESS);
                WIN_CHECK(c, instance.getText(words->index) == "HELLO|WINE");
            }
            if (const host::ParameterInfo* mix = findParameter(table, "Mix")) {
                WIN_CHECK(c, instance.setFloat(mix->index, 0.25f) == FF_SUCCESS);
                // 0.25 is exact in float, so the value read back must equal it with ==.
                WIN_CHECK(c, instance.getFloat(mix->index) == 0.25f);
                WIN_CHECK(c, !instance.display(mix->index).empty());
            }
            WIN_CHECK(c, runFrames(instance, targets, 300) == 0);

            // A null pointer as the frame record: the call must refuse it with FF_FAIL.
            FFMixed none;
            none.PointerValue = nullptr;
            WIN_CHECK(c, instance.call(FF_PROCESS_OPENGL, none, "frame without record").UIntValue ==
                             FF_FAIL);

            // The output is rebuilt at 200 × 120 before resize tells the instance the new size.
            targets.output.release();
            if (WIN_CHECK(c, targets.output.create(200, 120))) {
                WIN_CHECK(c, instance.resize(200, 120) == FF_SUCCESS);
                // The frame count continues from 300, so time and bar phase carry on from the
                // first run.
                WIN_CHECK(c, runFrames(instance, targets, 30, 300) == 0);
            }
            WIN_CHECK(c, instance.deinstantiate() == FF_SUCCESS);
        }
    }
    targets.release();
}

// Two instances of different sizes alternate one frame each over 60 frames. Then the first is
// deinstantiated, and the second must still run 30 more frames on its own.
void checkTwoInstances(Checks& c, const host::PluginLibrary& lib) {
    HostTargets a, b;
    if (!WIN_CHECK(c, a.create(256, 144) && b.create(160, 90))) return;
    {
        host::PluginInstance first(lib, a.output, recordStateErrors(c));
        host::PluginInstance second(lib, b.output, recordStateErrors(c));
        if (WIN_CHECK(c, first.instantiate(256, 144) && second.instantiate(160, 90))) {
            // Separate instances must get distinct ids.
            WIN_CHECK(c, first.id() != second.id());
            int failures = 0;
            for (int f = 0; f < 60; ++f)
                failures += runFrames(first, a, 1, f) + runFrames(second, b, 1, f);
            WIN_CHECK(c, failures == 0);
            WIN_CHECK(c, first.deinstantiate() == FF_SUCCESS);
            WIN_CHECK(c, runFrames(second, b, 30, 60) == 0);
            WIN_CHECK(c, second.deinstantiate() == FF_SUCCESS);
        }
    }
    a.release();
    b.release();
}

// Hosts load every plug-in once to list it, unload it, and load it again to use it:
// the second load starts from fresh statics (GL table, prototype, clock).
void checkReload(Checks& c, const std::string& dllPath) {
    // Runs after main has closed the library, so the DLL must be gone from the process before it
    // is opened again.
    WIN_CHECK_MSG(c, GetModuleHandleA(dllPath.c_str()) == nullptr,
                  "the DLL stayed loaded after FreeLibrary");
    host::PluginLibrary lib;
    std::string error;
    if (!WIN_CHECK_MSG(c, lib.open(dllPath, error), "reload: " + error)) return;
    host::PluginIdentity id;
    WIN_CHECK(c, lib.identity(id) && id.uniqueId == "WMBN");
    HostTargets targets;
    if (WIN_CHECK(c, targets.create(64, 36))) {
        host::PluginInstance instance(lib, targets.output, recordStateErrors(c));
        if (WIN_CHECK(c, instance.instantiate(64, 36))) {
            WIN_CHECK(c, runFrames(instance, targets, 10) == 0);
            WIN_CHECK(c, instance.deinstantiate() == FF_SUCCESS);
        }
    }
    targets.release();
    // This second library gets its own FF_DEINITIALISE after its instance has been deinstantiated.
    WIN_CHECK(c, lib.callValue(FF_DEINITIALISE, 0).UIntValue == FF_SUCCESS);
}

} // namespace

int main(int argc, char** argv) {
    // Plain "\n" line ends, so the summary line reads the same to log parsers on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    // A command-line argument names the DLL; without one, Blazonet.dll beside the program is used.
    const std::string dllPath = argc > 1 ? argv[1] : besideProgram("Blazonet.dll");
    // Fixed frame deltas as in the Linux tests; set before the DLL reads its environment.
    _putenv_s("DUVOD_FIXED_DT", "0.02");
    Checks c;
    std::string error;
    host::HeadlessGl gl;
    // Without a GL context nothing else can run, so the summary is printed and the run ends with
    // 1.
    if (!gl.create(error)) {
        c.fail("no OpenGL 4.1 core context: " + error);
        c.printSummary();
        return 1;
    }
    std::printf("GL: %s\n", gl.renderer().c_str());
    // The harness's own GL functions must load before any host texture or framebuffer is made.
    if (!WIN_CHECK(c, host::loadHostGl())) {
        c.printSummary();
        return 1;
    }
    checkGlLookup(c);

    host::PluginLibrary lib;
    if (!lib.open(dllPath, error)) {
        c.fail(error);
        c.printSummary();
        return 1;
    }
    // Runs after lib.open, so the DLL is loaded when its exports are looked up.
    checkExports(c, dllPath);
    checkIdentity(c, lib);
    // The table is read once and shared by every later check, which find parameters in it by name.
    const std::vector<host::ParameterInfo> table = lib.parameters();
    checkParameterTable(c, table);
    checkOneInstance(c, lib, table);
    checkTwoInstances(c, lib);
    wintest::checkPixels(c, lib, table);
    wintest::checkHostStates(c, lib, table);
    // Deinitialise and close before checkReload, which needs the DLL unloaded to test a fresh
    // load.
    WIN_CHECK(c, lib.callValue(FF_DEINITIALISE, 0).UIntValue == FF_SUCCESS);
    lib.close();
    checkReload(c, dllPath);
    // The context is destroyed last, after every GL object and instance has been released.
    gl.destroy();
    c.printSummary();
    // Exit code 0 only when no check failed.
    return c.failed() == 0 ? 0 : 1;
}
