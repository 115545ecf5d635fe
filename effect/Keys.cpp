/*
 * Derives the per-family GLSL and program names from the key table. keySourceGlsl wraps one key's
 * shaders/keys.glsl branch in KEY defines and adds keyedMatte and keyedDespill forwarding to it.
 */
#include "effect/Keys.h"

#include <cctype>

namespace blazonet {

namespace shaders {
extern const char* const keys; // shaders/keys.glsl
} // namespace shaders

// keySourceOf maps every in-range key to itself, so each family lists exactly one key.
std::vector<int32_t> keysOf(KeySource source) {
    std::vector<int32_t> keys;
    for (int32_t key = 0; key < kKeyCount; ++key)
        if (keySourceOf(key) == source) keys.push_back(key);
    return keys;
}

std::string keySourceSuffix(KeySource source) {
    if (source == kPixelKey) return "";
    // Lowercased, so "GREEN_SCREEN" becomes "_by_green_screen".
    std::string suffix = "_by_" + std::string(kKeys[keysOf(source).front()].glslName);
    for (char& ch : suffix)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return suffix;
}

std::string keyBranchGlsl(int32_t key) {
    const std::string name = key >= 0 && key < kKeyCount ? kKeys[key].glslName : "UNKNOWN";
    // The macros are undefined after the branch text so the next key's branch can define them
    // again.
    return "#define KEY " + std::to_string(key) + "\n#define KEY_MATTE keyMatte_" + name +
           "\n#define KEY_DESPILL keyDespill_" + name + "\n" + shaders::keys +
           "#undef KEY\n#undef KEY_MATTE\n#undef KEY_DESPILL\n";
}

std::string keySourceGlsl(KeySource source) {
    const int32_t key = keySourceOf(source);
    const std::string name = kKeys[key].glslName;
    // A key with its own matte unit, such as the person key, gets KEY_TEXTURE 1.
    return std::string("#define KEY_TEXTURE ") + (kKeys[key].matteUnit != kFromPixel ? "1" : "0") +
           "\n" + keyBranchGlsl(key) +
           "float keyedMatte(vec4 pm, float thr, float soft, vec4 own) {\n    return keyMatte_" +
           name + "(pm, thr, soft, own);\n}\nvec3 keyedDespill(vec3 c) {\n    return keyDespill_" +
           name + "(c);\n}\n";
}

std::string keyDefinesGlsl() {
    std::string out;
    for (int i = 0; i < kKeyCount; ++i)
        out += "#define KEY_" + std::string(kKeys[i].glslName) + " " + std::to_string(i) + "\n";
    return out;
}

} // namespace blazonet
