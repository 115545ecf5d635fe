#include "effect/Keys.h"

#include <cctype>

namespace blazonet {

namespace shaders {
extern const char* const keys; // shaders/keys.glsl
} // namespace shaders

std::vector<int32_t> keysOf(KeySource source) {
    std::vector<int32_t> keys;
    for (int32_t key = 0; key < kKeyCount; ++key)
        if (keySourceOf(key) == source) keys.push_back(key);
    return keys;
}

std::string keySourceSuffix(KeySource source) {
    if (source == kPixelKey) return "";
    std::string suffix = "_by_" + std::string(kKeys[keysOf(source).front()].glslName);
    for (char& ch : suffix)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return suffix;
}

std::string keyBranchGlsl(int32_t key) {
    const std::string name = key >= 0 && key < kKeyCount ? kKeys[key].glslName : "UNKNOWN";
    return "#define KEY " + std::to_string(key) + "\n#define KEY_MATTE keyMatte_" + name +
           "\n#define KEY_DESPILL keyDespill_" + name + "\n" + shaders::keys +
           "#undef KEY\n#undef KEY_MATTE\n#undef KEY_DESPILL\n";
}

std::string keySourceGlsl(KeySource source) {
    const std::vector<int32_t> keys = keysOf(source);
    std::string text =
        std::string("#define KEY_TEXTURE ") + (source == kPixelKey ? "0" : "1") + "\n";
    // The family's keys by number; any other number draws as the first of them.
    std::string matte = "float keyedMatte(int key, vec4 pm, float thr, float soft, vec4 own) {\n";
    std::string despill = "vec3 keyedDespill(int key, vec3 c) {\n";
    for (const int32_t key : keys) {
        text += keyBranchGlsl(key);
        const std::string name = kKeys[key].glslName;
        if (key == keys.front()) continue;
        matte +=
            "    if (key == KEY_" + name + ") return keyMatte_" + name + "(pm, thr, soft, own);\n";
        despill += "    if (key == KEY_" + name + ") return keyDespill_" + name + "(c);\n";
    }
    const std::string first = kKeys[keys.front()].glslName;
    matte += "    return keyMatte_" + first + "(pm, thr, soft, own);\n}\n";
    despill += "    return keyDespill_" + first + "(c);\n}\n";
    return text + matte + despill;
}

std::string keyDefinesGlsl() {
    std::string out;
    for (int i = 0; i < kKeyCount; ++i)
        out += "#define KEY_" + std::string(kKeys[i].glslName) + " " + std::to_string(i) + "\n";
    return out;
}

} // namespace blazonet
