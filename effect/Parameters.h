#pragma once
// The effect's host-visible parameters as one table. Registration walks it in order, so a
// parameter's host index is the count of host parameters before its row (a colour row adds
// three: red, green, blue); groups stay together, so a new row goes at the end of its group
// and every later index moves. Each frame the rows fill a Settings record. Defaults and
// ranges live only here.
#include "fx/ParameterRegistry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace fx {
enum ChangeEvery : int; // fx/clock/StepClock.h
} // namespace fx

namespace blazonet {

// Option values, each an enum defined beside its option list.
enum LookOption : int32_t;     // effect/Looks.h
enum BackgroundMode : int32_t; // effect/Background.h
enum WordLayout : int;         // effect/WordPlacement.h
enum WordMotion : int;         // effect/WordPlacement.h
enum WordLayer : int;          // effect/Sequencer.h
using fx::ChangeEvery;         // named in effect/Sequencer.h
enum SubjectKey : int32_t;     // effect/Keys.h

/// One frame's parameter values, read from the registry through the table.
struct Settings {
    // Performer
    LookOption look;
    fx::Rgb accentColor;
    float posterThreshold, posterDetail, rimWidth, offsetX, offsetY;
    // Background
    BackgroundMode background;
    fx::Rgb backgroundColor;
    float floorShadow, shadowLength, shadowSlope, floorY;
    bool autoFloor;
    float beatFlash;
    // Words
    bool showWords;
    int32_t font; // a catalogue index: the fonts are data (fonts/fonts.txt), not an enum
    float wordSize, wordWidth, wordY, wordX;
    WordLayout wordLayout;
    WordMotion wordMotion;
    float wordGaps;
    WordLayer wordLayer;
    fx::Rgb wordColor;
    // Timing
    ChangeEvery changeEvery;
    // Subject
    SubjectKey subjectKey;
    float keyThreshold, keySoftness, mix;
};

/// Parameters read their own way: the text by revision, the event by consuming it.
struct Handles {
    int32_t words = -1;
    int32_t next = -1;
};

/// Where a row's value goes: a Settings field by kind, or a handle for text and events.
using ParameterField =
    std::variant<float Settings::*, int32_t Settings::*, bool Settings::*, fx::Rgb Settings::*,
                 LookOption Settings::*, BackgroundMode Settings::*, WordLayout Settings::*,
                 WordMotion Settings::*, WordLayer Settings::*, ChangeEvery Settings::*,
                 SubjectKey Settings::*, int32_t Handles::*>;

struct ParameterRow {
    const char* name;
    const char* group;
    fx::ParameterKind kind; // Float, Option, Bool, Event, Text or ColorRed (a colour)
    float defaultValue;     // Float and Bool values; Option: the default index
    float minimum, maximum; // Float only
    fx::Rgb defaultColor;   // colours only
    std::vector<std::string> (*options)(); // Option only
    const char* defaultText;               // Text only
    ParameterField field;
};

extern const char* const kDefaultWords;

/// Every parameter, in host index order.
const std::vector<ParameterRow>& parameterTable();

/// A Settings field that holds an option's enum.
template <class Field> struct OptionFieldOf : std::false_type {};
template <class E> struct OptionFieldOf<E Settings::*> : std::is_enum<E> {};
template <class Field> inline constexpr bool isOptionField = OptionFieldOf<Field>::value;

/// A Settings record with every row's field set from `read(row, component)`, a parameter
/// value as the registry keeps it (component 0, or 0 to 2 for a colour's red, green, blue).
template <class Read> Settings settingsFrom(Read&& read) {
    Settings s{};
    const std::vector<ParameterRow>& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        std::visit(
            [&](auto field) {
                using Field = decltype(field);
                if constexpr (std::is_same_v<Field, float Settings::*>) s.*field = read(i, 0);
                if constexpr (std::is_same_v<Field, int32_t Settings::*>)
                    s.*field = fx::optionIndexOf(read(i, 0));
                if constexpr (isOptionField<Field>)
                    s.*field =
                        std::remove_reference_t<decltype(s.*field)>(fx::optionIndexOf(read(i, 0)));
                if constexpr (std::is_same_v<Field, bool Settings::*>)
                    s.*field = fx::isOn(read(i, 0));
                if constexpr (std::is_same_v<Field, fx::Rgb Settings::*>)
                    s.*field = {read(i, 0), read(i, 1), read(i, 2)};
            },
            table[i].field);
    return s;
}

/// Every field at its row's default.
Settings defaultSettings();

/// The "Font" options: the embedded catalogue's names in index order.
std::vector<std::string> fontOptions();

} // namespace blazonet
