/*
 * Defines the parameter table and the defaults derived from it. Small helpers fill a ParameterRow
 * per kind, each tying the row to a Settings field or a Handles member. makeTable lists the rows
 * in the order they are registered. parameterTable builds that list once. defaultSettings reads
 * every default back through settingsFrom. fontOptions supplies the "Font" option names from the
 * embedded fonts.
 */
#include "effect/Parameters.h"

#include "effect/Background.h"
#include "effect/Keys.h"
#include "effect/Looks.h"
#include "effect/Sequencer.h"
#include "effect/WordPlacement.h"
#include "fx/text/EmbeddedFont.h"

namespace blazonet {

const char* const kDefaultWords = "TELL|ME|WHY|BABE|SAME";

namespace {

using Kind = fx::ParameterKind;
using S = Settings;

// A float row: default and range as given, with no options, no text default and no colour.
ParameterRow number(const char* name, const char* group, float def, float lo, float hi,
                    float S::*field) {
    return {name, group, Kind::Float, def, lo, hi, {}, nullptr, nullptr, field};
}
// Templated on the field type so one helper serves the enum and int fields; the default index is
// stored as a float like every other default.
template <class Field>
ParameterRow option(const char* name, const char* group, int def,
                    std::vector<std::string> (*options)(), Field S::*field) {
    return {name, group, Kind::Option, float(def), 0, 0, {}, options, nullptr, field};
}
// A bool is stored as 1 or 0 with range 0 to 1.
ParameterRow toggle(const char* name, const char* group, bool def, bool S::*field) {
    return {name, group, Kind::Bool, def ? 1.0f : 0.0f, 0, 1, {}, nullptr, nullptr, field};
}
// A colour row carries its default in defaultColor; defaultValue stays 0 and is not read for it
// (see defaultSettings).
ParameterRow colour(const char* name, const char* group, fx::Rgb def, fx::Rgb S::*field) {
    return {name, group, Kind::ColorRed, 0, 0, 1, def, nullptr, nullptr, field};
}
// Text and event rows point at a Handles member instead of a Settings field, so readSettings does
// not carry their values.
ParameterRow text(const char* name, const char* group, const char* def, int32_t Handles::*h) {
    return {name, group, Kind::Text, 0, 0, 0, {}, nullptr, def, h};
}
ParameterRow event(const char* name, const char* group, int32_t Handles::*h) {
    return {name, group, Kind::Event, 0, 0, 1, {}, nullptr, nullptr, h};
}

// Group names are shared pointers so rows of one group compare equal by string; the returned order
// is the order rows are registered and handles assigned.
std::vector<ParameterRow> makeTable() {
    const char* performer = "Performer";
    const char* background = "Background";
    const char* words = "Words";
    const char* subject = "Subject";
    return {
        option("Look", performer, kAutoCut, lookOptions, &S::look),
        colour("Accent Color", performer, {0.97f, 0.04f, 0.04f}, &S::accentColor),
        number("Poster Threshold", performer, 0.3f, 0.0f, 1.0f, &S::posterThreshold),
        number("Poster Detail", performer, 0.35f, 0.0f, 1.0f, &S::posterDetail),
        number("Rim Width", performer, 0.4f, 0.0f, 1.0f, &S::rimWidth),
        number("Offset X", performer, -0.012f, -0.08f, 0.08f, &S::offsetX),
        number("Offset Y", performer, 0.0f, -0.08f, 0.08f, &S::offsetY),

        option("Background", background, kAutoFlash, optionNames<kBackgroundOptions>,
               &S::background),
        colour("Background Color", background, {0.08f, 0.08f, 0.09f}, &S::backgroundColor),
        number("Floor Shadow", background, 0.7f, 0.0f, 1.0f, &S::floorShadow),
        number("Shadow Length", background, 0.5f, 0.0f, 1.0f, &S::shadowLength),
        number("Shadow Slope", background, 0.25f, 0.02f, 1.0f, &S::shadowSlope),
        number("Floor Y", background, 0.12f, 0.0f, 0.6f, &S::floorY),
        toggle("Auto Floor", background, true, &S::autoFloor),
        number("Beat Flash", background, 0.0f, 0.0f, 1.0f, &S::beatFlash),

        text("Words", words, kDefaultWords, &Handles::words),
        toggle("Show Words", words, true, &S::showWords),
        option("Font", words, 6, fontOptions, &S::font),
        number("Word Size", words, 0.12f, 0.03f, 0.7f, &S::wordSize),
        number("Word Width", words, 1.6f, 0.5f, 2.5f, &S::wordWidth),
        number("Word Y", words, 0.13f, -0.2f, 1.0f, &S::wordY),
        number("Word X", words, 0.0f, -0.5f, 0.5f, &S::wordX),
        option("Word Layout", words, kLayoutAutoVary, optionNames<kWordLayoutOptions>,
               &S::wordLayout),
        option("Word Motion", words, kMotionStatic, optionNames<kWordMotionOptions>,
               &S::wordMotion),
        number("Word Gaps", words, 0.4f, 0.0f, 1.0f, &S::wordGaps),
        option("Word Layer", words, kLayerBehind, optionNames<kWordLayerOptions>, &S::wordLayer),
        colour("Word Color", words, {1.0f, 1.0f, 1.0f}, &S::wordColor),

        option("Change Every", "Timing", kEveryBeat, optionNames<kChangeEveryOptions>,
               &S::changeEvery),
        event("Next", "Timing", &Handles::next),

        option("Subject Key", subject, kInputAlphaKey, optionNames<kKeys>, &S::subjectKey),
        number("Key Threshold", subject, 0.35f, 0.0f, 1.0f, &S::keyThreshold),
        number("Key Softness", subject, 0.08f, 0.0f, 0.5f, &S::keySoftness),
        number("Mix", subject, 1.0f, 0.0f, 1.0f, &S::mix),
    };
}

} // namespace

const std::vector<ParameterRow>& parameterTable() {
    // A function-local static: built on the first call and, since C++11, initialised once even
    // under concurrent first calls.
    static const std::vector<ParameterRow> table = makeTable();
    return table;
}

Settings defaultSettings() {
    const std::vector<ParameterRow>& table = parameterTable();
    // settingsFrom asks for each row and component; only colour rows ask for components 0 to 2.
    return settingsFrom([&](size_t row, int component) {
        const ParameterRow& r = table[row];
        // Every non-colour row returns its one default whatever component is asked.
        if (r.kind != Kind::ColorRed) return r.defaultValue;
        // Component 0 is red, 1 green, and any other value blue.
        return component == 0   ? r.defaultColor.r
               : component == 1 ? r.defaultColor.g
                                : r.defaultColor.b;
    });
}

// Names in the embedded font order, so a saved "Font" index selects fx::fontName of that index.
std::vector<std::string> fontOptions() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < fx::fontCount(); ++i)
        names.emplace_back(fx::fontName(i));
    return names;
}

} // namespace blazonet
