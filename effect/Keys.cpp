#include "effect/Keys.h"

#include <string_view>

namespace blazonet {

static_assert(std::string_view(kKeys[kWholePicture].glslName) == "WHOLE_PICTURE");
static_assert(std::string_view(kKeys[kPersonKey].glslName) == "PERSON");

std::vector<std::string> keyOptions() {
    std::vector<std::string> options;
    for (const KeyRow& key : kKeys)
        options.emplace_back(key.name);
    return options;
}

std::string keySourceDefine(KeySource source) {
    return source == kPersonMatteKey ? "#define PERSON_MATTE 1\n" : "#define PERSON_MATTE 0\n";
}

std::string keyDefinesGlsl() {
    std::string out;
    for (int i = 0; i < kKeyCount; ++i)
        out += "#define KEY_" + std::string(kKeys[i].glslName) + " " + std::to_string(i) + "\n";
    return out;
}

} // namespace blazonet
