// The built plug-in as a host sees it: identity, parameters and bad input,
// through plugMain only.
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"
#include "support/GlTest.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

// Each test gets its own fixture, so the plug-in library is opened before every test and sent
// FF_DEINITIALISE after it, and no global state carries from one test to the next. A fatal failure
// inside SetUp stops that test before its body runs.
class PlugMain : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(lib.open(testsupport::pluginPath(), error)) << error;
    }
    void TearDown() override { lib.call(FF_DEINITIALISE, FFMixed{}); }
    host::PluginLibrary lib;
};

TEST_F(PlugMain, IdentityAndCapabilities) {
    host::PluginIdentity id;
    ASSERT_TRUE(lib.identity(id));
    EXPECT_EQ(id.uniqueId, "WMBN");
    EXPECT_EQ(id.name, "Wem FX Blazonet");
    EXPECT_EQ(id.apiMajor, 2u);
    EXPECT_EQ(id.apiMinor, 1u);
    EXPECT_EQ(id.versionMajor, 1u);
    EXPECT_EQ(id.versionMinor, 0u);
    EXPECT_EQ(id.type, FF_EFFECT);
    EXPECT_EQ(id.description,
              "Music-video poster cut: red/black flashing background, floor shadow, giant lyric "
              "words on the beat, performer looks.");
    // FF_GET_INFO answers with a pointer to the plug-in's info record. Its name field is compared
    // over 16 bytes, so the 15-character name must be followed by a zero byte rather than by
    // leftover characters.
    const auto* info =
        static_cast<const PluginInfoStruct*>(lib.callValue(FF_GET_INFO, 0).PointerValue);
    EXPECT_EQ(std::memcmp(info->PluginName, "Wem FX Blazonet\0", 16), 0) << "zero-filled name";

    // The library is initialised before its capabilities are asked for.
    EXPECT_EQ(lib.callValue(FF_INITIALISE_V2, 0).UIntValue, FF_SUCCESS);
    // The expected answers are: time is set by the host, exactly one input frame is used, and the
    // top-left texture orientation is not supported. Capability 0 and the unknown code 12345 must
    // answer 0 (not supported) rather than FF_FAIL.
    const std::pair<FFUInt32, FFUInt32> caps[] = {{FF_CAP_SET_TIME, 1},
                                                  {FF_CAP_MINIMUM_INPUT_FRAMES, 1},
                                                  {FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
                                                  {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0},
                                                  {0, 0},
                                                  {12345, 0}};
    for (auto [cap, answer] : caps)
        EXPECT_EQ(lib.capability(cap), answer) << "capability " << cap;
}

// Spot-checks 14 of the 39 rows by index. A colour appears as three consecutive rows: red carries
// the base name, and green and blue carry the base name with a suffix (rows 1 to 3).
TEST_F(PlugMain, ParameterTableAsTheHostSeesIt) {
    const auto params = lib.parameters();
    // The count of 39 also fixes the first index past the table, which
    // BadInputNeverCrashesOrReadsPastArrays probes with 39.
    ASSERT_EQ(params.size(), 39u);
    struct Row {
        uint32_t index;
        const char* name;
        uint32_t type;
        float def, lo, hi;
        const char* group;
    } rows[] = {
        {0, "Look", FF_TYPE_OPTION, 0, 0, 8, "Performer"},
        {1, "Accent Color", FF_TYPE_RED, 0.97f, 0, 1, "Performer"},
        {2, "Accent Color_green", FF_TYPE_GREEN, 0.04f, 0, 1, "Performer"},
        {3, "Accent Color_blue", FF_TYPE_BLUE, 0.04f, 0, 1, "Performer"},
        {7, "Offset X", FF_TYPE_STANDARD, -0.012f, -0.08f, 0.08f, "Performer"},
        {15, "Shadow Slope", FF_TYPE_STANDARD, 0.25f, 0.02f, 1, "Background"},
        {17, "Auto Floor", FF_TYPE_BOOLEAN, 1, 0, 1, "Background"},
        {21, "Font", FF_TYPE_OPTION, 6, 0, 7, "Words"},
        {23, "Word Width", FF_TYPE_STANDARD, 1.6f, 0.5f, 2.5f, "Words"},
        {27, "Word Motion", FF_TYPE_OPTION, 3, 0, 4, "Words"},
        {32, "Word Color_blue", FF_TYPE_BLUE, 1, 0, 1, "Words"},
        {34, "Next", FF_TYPE_EVENT, 0, 0, 1, "Timing"},
        {37, "Key Softness", FF_TYPE_STANDARD, 0.08f, 0, 0.5f, "Subject"},
        {38, "Mix", FF_TYPE_STANDARD, 1, 0, 1, "Subject"},
    };
    for (const Row& r : rows) {
        const host::ParameterInfo& p = params[r.index];
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.type, r.type) << r.name;
        EXPECT_FLOAT_EQ(p.defaultValue, r.def) << r.name;
        EXPECT_FLOAT_EQ(p.minimum, r.lo) << r.name;
        EXPECT_FLOAT_EQ(p.maximum, r.hi) << r.name;
        EXPECT_EQ(p.group, r.group) << r.name;
    }
    // Row 19 is the only text row checked here. Its default is a list of words separated by '|'.
    EXPECT_EQ(params[19].type, FF_TYPE_TEXT);
    EXPECT_EQ(params[19].defaultText, "TELL|ME|WHY|BABE|SAME");
    // Eight font names, in option order, which agrees with the 0..7 range checked for row 21.
    const std::vector<std::string> fonts = {
        "Archivo Black",           "Inter Black",        "Anton",
        "League Gothic",           "Kanit Black Italic", "Barlow Black Italic",
        "Montserrat Black Italic", "Inter Bold"};
    EXPECT_EQ(params[21].optionNames, fonts);
    EXPECT_EQ(params[35].optionNames.front(), "Input Alpha (keyed)");
    // Row 33 has four timing options. DefaultsDisplaysAndSetters later relies on its last option,
    // index 3, being "2 Bars".
    EXPECT_EQ(params[33].optionNames,
              (std::vector<std::string>{"1 Beat", "2 Beats", "1 Bar", "2 Bars"}));
    // Each option element's value equals its position, so a host that writes an element's value
    // selects that index.
    for (size_t e = 0; e < params[0].optionValues.size(); ++e)
        EXPECT_EQ(params[0].optionValues[e], float(e)) << "option element values are indices";
}

// Every parameter, not just the rows above: the queries a host makes one by one agree.
TEST_F(PlugMain, EveryParameterAnswersAlikeAcrossQueries) {
    const auto params = lib.parameters();
    ASSERT_FALSE(params.empty());
    std::set<std::string> names;
    for (const host::ParameterInfo& p : params) {
        const FFUInt32 i = p.index;
        // std::set::insert returns false in .second when the name is already present, which
        // catches duplicate names.
        EXPECT_TRUE(names.insert(p.name).second) << "name used twice: " << p.name;
        EXPECT_FALSE(p.group.empty()) << p.name;
        // Every parameter must report usage 0 and visibility 1.
        EXPECT_EQ(lib.callValue(FF_GET_PARAMETER_USAGE, i).UIntValue, 0u) << p.name;
        EXPECT_EQ(lib.callValue(FF_GET_PARAMETER_VISIBILITY, i).UIntValue, 1u) << p.name;
        const FFUInt32 elements = lib.callValue(FF_GET_NUM_PARAMETER_ELEMENTS, i).UIntValue;
        // Element 0's name is queried for every parameter, so a non-option parameter has to answer
        // it with a null pointer rather than a name.
        GetParameterElementNameStruct first{i, 0};
        const void* firstName = lib.callPointer(FF_GET_PARAMETER_ELEMENT_NAME, &first).PointerValue;
        if (p.type == FF_TYPE_OPTION) {
            ASSERT_GT(elements, 0u) << p.name;
            EXPECT_EQ(elements, p.optionNames.size()) << p.name;
            // For example, Look has 9 options and a range of 0..8, so its maximum equals the
            // element count minus one.
            EXPECT_FLOAT_EQ(p.maximum, float(elements - 1))
                << p.name << ": range spans the options";
            for (size_t e = 0; e < p.optionValues.size(); ++e) {
                EXPECT_EQ(p.optionValues[e], float(e)) << p.name << " element " << e;
                EXPECT_FALSE(p.optionNames[e].empty()) << p.name << " element " << e;
            }
        } else {
            EXPECT_EQ(elements, 0u) << p.name << " has no option elements";
            EXPECT_EQ(firstName, nullptr) << p.name;
        }
        // Text parameters carry a string and no meaningful float, so the range check on the
        // default is skipped for them.
        if (!p.isText()) {
            EXPECT_GE(p.defaultValue, p.minimum) << p.name;
            EXPECT_LE(p.defaultValue, p.maximum) << p.name;
        }
    }
    // An index equal to the table size is the first one past its end.
    const FFUInt32 past = FFUInt32(params.size());
    EXPECT_EQ(lib.callValue(FF_GET_PARAMETER_USAGE, past).UIntValue, FF_FAIL);
    EXPECT_EQ(lib.callValue(FF_GET_PARAMETER_VISIBILITY, past).UIntValue, FF_FAIL);
}

TEST_F(PlugMain, BadInputNeverCrashesOrReadsPastArrays) {
    // Retired, unknown and out-of-range codes.
    for (FFUInt32 code : {1u, 3u, 11u, 12u, 14u, 24u, 99u, 0xFFFFFFFFu})
        EXPECT_EQ(lib.callValue(code, 0).UIntValue, FF_FAIL) << "code " << code;
    // Indices past the table.
    for (FFUInt32 index : {39u, 1000u, 0xFFFFFFFFu}) {
        // The name query answers with a pointer, so it fails with null where the other queries
        // fail with FF_FAIL.
        EXPECT_EQ(lib.callValue(FF_GET_PARAMETER_NAME, index).PointerValue, nullptr);
        EXPECT_EQ(lib.callValue(FF_GET_PARAMETER_TYPE, index).UIntValue, FF_FAIL);
        EXPECT_EQ(lib.callValue(FF_GET_PARAMETER_DEFAULT, index).UIntValue, FF_FAIL);
        EXPECT_EQ(lib.callValue(FF_GET_NUM_PARAMETER_ELEMENTS, index).UIntValue, FF_FAIL);
        GetParameterElementNameStruct q{index, 0};
        EXPECT_EQ(lib.callPointer(FF_GET_PARAMETER_ELEMENT_NAME, &q).PointerValue, nullptr);
        // The range is pre-filled with 7 so the test can tell whether a failing call wrote to it
        // anyway.
        GetRangeStruct r{index, {7, 7}};
        EXPECT_EQ(lib.callPointer(FF_GET_RANGE, &r).UIntValue, FF_FAIL);
        EXPECT_EQ(r.range.min, 7.0f) << "nothing written on failure";
    }
    // Parameter 0 exists, but element 9 lies past its nine elements (0..8).
    GetParameterElementNameStruct pastElement{0, 9};
    EXPECT_EQ(lib.callPointer(FF_GET_PARAMETER_ELEMENT_NAME, &pastElement).PointerValue, nullptr);
    EXPECT_EQ(lib.callPointer(FF_GET_PARAMETER_ELEMENT_VALUE, &pastElement).UIntValue, FF_FAIL);
    // Null records.
    for (FFUInt32 code :
         {FF_GET_RANGE, FF_GET_PARAMETER_GROUP, FF_GET_PARAMETER_ELEMENT_VALUE, FF_INSTANTIATE_GL})
        EXPECT_EQ(lib.callPointer(code, nullptr).UIntValue, FF_FAIL) << "code " << code;
    // The element-name query answers with a pointer, so a null record gives null rather than
    // FF_FAIL.
    EXPECT_EQ(lib.callPointer(FF_GET_PARAMETER_ELEMENT_NAME, nullptr).PointerValue, nullptr);
    // Instance calls without an instance, or with one the plug-in never made.
    int notAnInstance = 0;
    // Each instance call must fail both with no instance at all and with a pointer to a local int
    // the plug-in never created. The plug-in therefore has to recognise its own instances rather
    // than use whatever pointer it receives.
    for (FFUInt32 code :
         {FF_GET_PARAMETER_DISPLAY, FF_SET_PARAMETER, FF_GET_PARAMETER, FF_PROCESS_OPENGL,
          FF_DEINSTANTIATE_GL, FF_SET_TIME, FF_RESIZE, FF_SET_BEAT_INFO, FF_GET_INPUT_STATUS}) {
        EXPECT_EQ(lib.callValue(code, 0).UIntValue, FF_FAIL) << "code " << code;
        EXPECT_EQ(lib.callValue(code, 0, &notAnInstance).UIntValue, FF_FAIL) << "code " << code;
    }
    // Thumbnails are not offered.
    EXPECT_EQ(lib.callValue(FF_GET_THUMBNAIL, 0).UIntValue, FF_FAIL);
}

// With maxToWrite 3, the group "Performer" yields only "Per" and the fourth byte keeps its '#', so
// no terminator is added. A limit of 0 makes the call fail.
TEST_F(PlugMain, GroupNameCopiesAtMostMaxToWrite) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    GetParamGroupStruct q{0, {buffer, 3}};
    ASSERT_EQ(lib.callPointer(FF_GET_PARAMETER_GROUP, &q).UIntValue, FF_SUCCESS);
    EXPECT_EQ(std::string(buffer, 4), "Per#") << "three bytes, no terminator added";
    q.stringBuffer.maxToWrite = 0;
    EXPECT_EQ(lib.callPointer(FF_GET_PARAMETER_GROUP, &q).UIntValue, FF_FAIL);
}

// Adds what an instance needs on top of the library: a GL context, the host's GL functions and a
// 16×16 output framebuffer. TearDown undoes these steps in the reverse order.
class PlugMainInstance : public PlugMain {
  protected:
    void SetUp() override {
        PlugMain::SetUp();
        ASSERT_TRUE(testsupport::ensureGlContext());
        ASSERT_TRUE(host::loadHostGl());
        ASSERT_TRUE(output.create(16, 16));
    }
    void TearDown() override {
        output.release();
        PlugMain::TearDown();
    }
    host::HostFramebuffer output;
};

TEST_F(PlugMainInstance, DefaultsDisplaysAndSetters) {
    // Any message the instance wrapper reports becomes a test failure.
    host::PluginInstance inst(lib, output, [](const std::string& m) { ADD_FAILURE() << m; });
    ASSERT_TRUE(inst.instantiate(16, 16));
    // Default displays: an option shows its name, a float shows two decimals (-0.012 shows as
    // "-0.01"), a boolean or event shows On/Off, and a text shows the text itself.
    const std::pair<uint32_t, const char*> displays[] = {{0, "Auto Cut"},
                                                         {7, "-0.01"},
                                                         {17, "On"},
                                                         {21, "Montserrat Black Italic"},
                                                         {27, "Static"},
                                                         {34, "Off"},
                                                         {19, "TELL|ME|WHY|BABE|SAME"},
                                                         {38, "1.00"}};
    for (auto [index, text] : displays)
        EXPECT_EQ(inst.display(index), text) << index;
    EXPECT_EQ(inst.getText(19), "TELL|ME|WHY|BABE|SAME");

    // 3.6 lies above row 33's range of 0..3, so it is stored as 3.0, which is the fourth option.
    EXPECT_EQ(inst.setFloat(33, 3.6f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(inst.getFloat(33), 3.0f);
    EXPECT_EQ(inst.display(33), "2 Bars");
    // 9.0 is clamped to Word Width's maximum of 2.5.
    EXPECT_EQ(inst.setFloat(23, 9.0f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(inst.getFloat(23), 2.5f);
    // NaN and infinity are refused, and Mix keeps its previous value of 1.0.
    EXPECT_EQ(inst.setFloat(38, std::numeric_limits<float>::quiet_NaN()), FF_FAIL);
    EXPECT_EQ(inst.setFloat(38, std::numeric_limits<float>::infinity()), FF_FAIL);
    EXPECT_FLOAT_EQ(inst.getFloat(38), 1.0f);
    // A null text is accepted and stored as the empty string.
    EXPECT_EQ(inst.setText(19, nullptr), FF_SUCCESS);
    EXPECT_EQ(inst.getText(19), "");
    EXPECT_EQ(inst.display(39), "") << "out of range: null display";
    EXPECT_EQ(inst.setFloat(39, 0.5f), FF_FAIL);
    // A host reads this answer as a float: out of range is 0.0 (every bit clear), never
    // FF_FAIL, whose bits read as NaN.
    for (FFUInt32 index : {39u, 0xFFFFFFFFu}) {
        // FFMixed is a union. PointerValue is cleared first so that every bit is zero before the
        // 32-bit index is written, and comparing the answer as a pointer then checks the whole
        // word.
        FFMixed in;
        in.PointerValue = nullptr;
        in.UIntValue = index;
        EXPECT_EQ(inst.call(FF_GET_PARAMETER, in, "get past the table").PointerValue, nullptr)
            << index;
    }
    // A NaN tempo and a huge bar phase are still accepted.
    EXPECT_EQ(inst.setBeatInfo(std::nanf(""), 1e30f), FF_SUCCESS);
    // Instance calls that need a record fail when it is null.
    EXPECT_EQ(inst.call(FF_SET_TIME, FFMixed{}, "set time null").UIntValue, FF_FAIL);
    EXPECT_EQ(inst.call(FF_RESIZE, FFMixed{}, "resize null").UIntValue, FF_FAIL);
    EXPECT_EQ(inst.call(FF_SET_BEAT_INFO, FFMixed{}, "beat null").UIntValue, FF_FAIL);
    FFMixed unit;
    unit.PointerValue = nullptr;
    unit.UIntValue = 0;
    // Input 0 reports status 1. Input 1 lies past the single input and fails.
    EXPECT_EQ(inst.call(FF_GET_INPUT_STATUS, unit, "input 0").UIntValue, 1u);
    unit.UIntValue = 1;
    EXPECT_EQ(inst.call(FF_GET_INPUT_STATUS, unit, "input 1").UIntValue, FF_FAIL);
}

} // namespace
