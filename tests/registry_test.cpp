// The parameter registry as plain code: kinds, clamping, displays, texts, events.
#include "fx/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using fx::ParameterDescriptor;
using fx::ParameterKind;
using fx::ParameterRegistry;

namespace {

// Builds a registry with one parameter of each kind and keeps the handle each add returns. finish
// is called once, after every add. Handles are used as int32 for value and consumeEvent, and cast
// to uint32 for the other calls.
struct Fixture {
    ParameterRegistry r;
    int32_t option, offset, toggle, next, words, red;
    Fixture() {
        // The arguments are the descriptor {kind, name, minimum, maximum, option names}, then the
        // default value, then the default text.
        option = r.add({ParameterKind::Option, "Look", 0, 4, {"A", "B", "C", "D", "E"}}, 0, "");
        offset = r.add({ParameterKind::Float, "Offset X", -0.08f, 0.08f, {}}, -0.012f, "");
        toggle = r.add({ParameterKind::Bool, "Auto Floor", 0, 1, {}}, 1, "");
        next = r.add({ParameterKind::Event, "Next", 0, 1, {}}, 0, "");
        words = r.add({ParameterKind::Text, "Words", 0, 1, {}}, 0, "TELL|ME");
        red = r.add({ParameterKind::ColorRed, "Accent Color", 0, 1, {}}, 0.97f, "");
        r.finish();
    }
};

} // namespace

TEST(Registry, SetFloatClampsByKindAndDisplays) {
    struct Case {
        const char* what;
        int which; // 0 option, 1 float, 2 bool, 3 color
        float set;
        float stored;
        int optionIndex;
        const char* display;
    } cases[] = {
        {"option above the list", 0, 7.3f, 4.0f, 4, "E"},
        {"option keeps its fraction", 0, 2.4f, 2.4f, 2, "C"},
        {"option rounds half up", 0, 2.5f, 2.5f, 3, "D"},
        {"option below zero", 0, -1.0f, 0.0f, 0, "A"},
        {"float above range", 1, 1.0f, 0.08f, 0, "0.08"},
        {"float inside range", 1, -0.012f, -0.012f, 0, "-0.01"},
        {"bool at 0.5 is off", 2, 0.5f, 0.0f, 0, "Off"},
        {"bool above 0.5 is on", 2, 0.51f, 1.0f, 1, "On"},
        {"colour clamps to 1", 3, 3.0f, 1.0f, 1, "1.00"},
        {"colour clamps to 0", 3, -2.0f, 0.0f, 0, "0.00"},
    };
    // Each case builds a fresh Fixture, so no value set by one case carries into the next.
    for (const Case& c : cases) {
        Fixture f;
        // Maps the case's 'which' number (0 option, 1 float, 2 bool, 3 colour) to a handle.
        const int32_t h[] = {f.option, f.offset, f.toggle, f.red};
        const int32_t handle = h[c.which];
        ASSERT_TRUE(f.r.setFloat(uint32_t(handle), c.set)) << c.what;
        EXPECT_FLOAT_EQ(f.r.value(handle), c.stored) << c.what;
        if (c.which == 0) {
            // The stored option value keeps its fraction, and optionIndexOf rounds it half up: 2.4
            // gives index 2, and 2.5 gives index 3.
            EXPECT_EQ(fx::optionIndexOf(f.r.value(handle)), c.optionIndex) << c.what;
        }
        EXPECT_STREQ(f.r.display(uint32_t(handle)), c.display) << c.what;
    }
}

// A non-finite value is refused and leaves the stored -0.012 untouched. Any index past the table
// makes the getters answer 0 or null and the setters answer false.
TEST(Registry, RefusesBadIndexAndNonFiniteValues) {
    Fixture f;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float x : bad) {
        EXPECT_FALSE(f.r.setFloat(uint32_t(f.offset), x));
        EXPECT_FLOAT_EQ(f.r.value(f.offset), -0.012f);
    }
    const uint32_t past = uint32_t(f.r.count());
    EXPECT_FALSE(f.r.setFloat(past, 0.5f));
    EXPECT_FALSE(f.r.setFloat(0xFFFFFFFFu, 0.5f));
    EXPECT_EQ(f.r.getFloat(past), 0.0f);
    EXPECT_EQ(f.r.getText(past), nullptr);
    EXPECT_EQ(f.r.display(past), nullptr);
    EXPECT_FALSE(f.r.setText(past, "x"));
}

// The event count rises only on a 0→1 change, so 0, 1, 1, 0, 1 gives 2. A single consumeEvent
// still clears both pending edges, and the display shows "On" because the last value stored was 1.
TEST(Registry, EventCountsRisingEdgesAndConsumesOnce) {
    Fixture f;
    for (float x : {0.0f, 1.0f, 1.0f, 0.0f, 1.0f})
        ASSERT_TRUE(f.r.setFloat(uint32_t(f.next), x));
    EXPECT_EQ(f.r.eventCounts[f.next], 2);
    EXPECT_TRUE(f.r.consumeEvent(f.next));
    EXPECT_FALSE(f.r.consumeEvent(f.next));
    EXPECT_STREQ(f.r.display(uint32_t(f.next)), "On");
    EXPECT_FALSE(f.r.consumeEvent(-1));
    EXPECT_FALSE(f.r.consumeEvent(int32_t(f.r.count())));
}

// The revision counter rises only when the text actually changes. A null text becomes "" and
// counts as a change. A 5000-character text is cut to its first 4096 characters, and a text sent
// to a float parameter is refused.
TEST(Registry, TextRevisionsCutAndKinds) {
    Fixture f;
    EXPECT_EQ(f.r.textRevision(f.words), 0u);
    ASSERT_TRUE(f.r.setText(uint32_t(f.words), "TELL|ME"));
    EXPECT_EQ(f.r.textRevision(f.words), 0u) << "an identical text is no change";
    ASSERT_TRUE(f.r.setText(uint32_t(f.words), "TELL|YOU"));
    EXPECT_EQ(f.r.textRevision(f.words), 1u);
    ASSERT_TRUE(f.r.setText(uint32_t(f.words), nullptr));
    EXPECT_EQ(f.r.text(f.words), "");
    EXPECT_EQ(f.r.textRevision(f.words), 2u);

    const std::string big(5000, 'x');
    ASSERT_TRUE(f.r.setText(uint32_t(f.words), big.c_str()));
    EXPECT_EQ(f.r.text(f.words).size(), 4096u);
    EXPECT_STREQ(f.r.display(uint32_t(f.words)), big.substr(0, 4096).c_str());

    EXPECT_FALSE(f.r.setText(uint32_t(f.offset), "1.0")) << "text on a float parameter";
    EXPECT_STREQ(f.r.getText(uint32_t(f.offset)), "");
}

// Later setters never change the defaults. A parameter that is not text has "" as its default
// text, and an index past the table answers 0 and null.
TEST(Registry, DefaultsStayWhatTheParameterStartedWith) {
    Fixture f;
    ASSERT_TRUE(f.r.setFloat(uint32_t(f.offset), 0.05f));
    ASSERT_TRUE(f.r.setFloat(uint32_t(f.option), 3.0f));
    ASSERT_TRUE(f.r.setText(uint32_t(f.words), "OTHER"));
    EXPECT_FLOAT_EQ(f.r.defaultValue(uint32_t(f.offset)), -0.012f);
    EXPECT_FLOAT_EQ(f.r.defaultValue(uint32_t(f.option)), 0.0f);
    EXPECT_FLOAT_EQ(f.r.defaultValue(uint32_t(f.toggle)), 1.0f);
    EXPECT_STREQ(f.r.defaultText(uint32_t(f.words)), "TELL|ME");
    EXPECT_STREQ(f.r.defaultText(uint32_t(f.offset)), "");

    const uint32_t past = uint32_t(f.r.count());
    EXPECT_EQ(f.r.defaultValue(past), 0.0f);
    EXPECT_EQ(f.r.defaultText(past), nullptr);
}
