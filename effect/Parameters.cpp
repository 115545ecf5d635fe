#include "effect/Parameters.h"

#include "fx/text/EmbeddedFont.h"

namespace blazonet {

const char* const kDefaultWords = "TELL|ME|WHY|BABE|SAME";

const std::vector<std::string>& lookOptions() {
    static const std::vector<std::string> o = {
        "Auto Cut",   "Natural",       "White Poster", "Black Silhouette", "Accent Silhouette",
        "Accent Rim", "Accent Offset", "Negative",     "Tri-Tone"};
    return o;
}

const std::vector<std::string>& backgroundOptions() {
    static const std::vector<std::string> o = {"Auto Flash", "Accent Color", "Black",
                                               "White",      "Custom Color", "Transparent"};
    return o;
}

const std::vector<std::string>& wordLayoutOptions() {
    static const std::vector<std::string> o = {"Auto Vary", "Fill Width", "Center", "Left",
                                               "Right"};
    return o;
}

const std::vector<std::string>& wordMotionOptions() {
    static const std::vector<std::string> o = {"Slide", "Pop", "Wipe", "Static", "Random"};
    return o;
}

const std::vector<std::string>& wordLayerOptions() {
    static const std::vector<std::string> o = {"Behind Performer", "In Front", "Alternate"};
    return o;
}

const std::vector<std::string>& changeEveryOptions() {
    static const std::vector<std::string> o = {"1 Beat", "2 Beats", "1 Bar", "2 Bars"};
    return o;
}

const std::vector<std::string>& subjectKeyOptions() {
    static const std::vector<std::string> o = {"Input Alpha (keyed)", "Bright Subject",
                                               "Dark Subject",        "Green Screen",
                                               "Blue Screen",         "Whole Picture"};
    return o;
}

std::vector<std::string> fontOptions() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < fx::fontCount(); ++i)
        names.emplace_back(fx::fontName(i));
    return names;
}

} // namespace blazonet
