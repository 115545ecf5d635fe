// The effect's tables against what is built from them: the uniforms each pass sets
// are uniforms of its programs, the looks and keys agree with the option lists and the
// shaders, and a look without a shader branch fails to build.
#include "effect/FloorDetection.h"
#include "effect/FloorShadow.h"
#include "effect/Keys.h"
#include "effect/Looks.h"
#include "effect/Parameters.h"
#include "effect/Performer.h"
#include "effect/Sequencer.h"
#include "effect/ShaderSource.h"
#include "effect/WordDrawing.h"
#include "fx/gl/Gl.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace blazonet;

namespace {

/// Names in a pass's tables that are not an active uniform of any of its programs.
template <class Inputs>
std::vector<std::string> unusedNames(const std::vector<const PassProgram<Inputs>*>& programs) {
    std::vector<std::string> unused;
    for (const UniformTable<Inputs>& table : programs.front()->tables)
        for (size_t i = 0; i < table.count; ++i) {
            bool active = false;
            for (const PassProgram<Inputs>* p : programs)
                active = active || glGetUniformLocation(p->program.id, table.rows[i].name) >= 0;
            if (!active) unused.push_back(table.rows[i].name);
        }
    return unused;
}

class EffectTablesTest : public testsupport::GlTest {};

TEST_F(EffectTablesTest, EveryUniformAPassSetsIsAnActiveUniform) {
    FloorDetection floor;
    FloorShadow shadow;
    Performer performer;
    WordRenderer words;
    for (KeySource source : {kPixelKey, kPersonMatteKey})
        ASSERT_TRUE(floor.build(source) && shadow.build(source) && performer.build(source));
    ASSERT_TRUE(words.buildProgram());

    std::vector<const PassProgram<FrameInputs>*> looks;
    for (const Performer::LookPrograms& programs : performer.looks)
        for (const PassProgram<FrameInputs>& look : programs)
            looks.push_back(&look);
    const struct {
        const char* pass;
        std::vector<std::string> unused;
    } passes[] = {
        {"bn_person_*", unusedNames(looks)},
        {"bn_copy", unusedNames<FrameInputs>({&performer.copy})},
        {"bn_shadow", unusedNames<FrameInputs>({&shadow.programs[0], &shadow.programs[1]})},
        {"bn_cols",
         unusedNames<FrameInputs>({&floor.columnsPrograms[0], &floor.columnsPrograms[1]})},
        {"bn_feet", unusedNames<FeetInputs>({&floor.feetProgram})},
        {"bn_word", unusedNames<WordInputs>({&words.program})},
    };
    for (const auto& p : passes)
        for (const std::string& name : p.unused)
            ADD_FAILURE() << p.pass << " sets \"" << name << "\", which none of its programs has";

    floor.release();
    shadow.release();
    performer.release();
    words.release();
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

TEST_F(EffectTablesTest, ALookWithoutAShaderBranchFailsToBuild) {
    // The performer shader as built for a look number the table does not have.
    const std::string source =
        effectShaderSource(shaders::person_frag, keySourceDefine(kPixelKey) + "#define LOOK " +
                                                     std::to_string(kLookCount) + "\n");
    fx::ShaderProgram program;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(program.build(source.c_str(), "bn_person_missing"));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("has no branch"), std::string::npos) << message;
    program.release();
}

TEST(EffectTables, LookOptionsCountAndDefinesComeFromTheTable) {
    const std::vector<std::string> options = lookOptions();
    ASSERT_EQ(options.size(), size_t(kLookCount) + 1);
    EXPECT_EQ(options[0], "Auto Cut");
    const std::string defines = lookDefinesGlsl();
    for (int look = 0; look < kLookCount; ++look) {
        EXPECT_EQ(options[look + 1], kLooks[look].name);
        EXPECT_EQ(lookNamed(kLooks[look].name), look);
        const std::string define = "#define LOOK_" + std::string(kLooks[look].glslName) + " " +
                                   std::to_string(look) + "\n";
        EXPECT_NE(defines.find(define), std::string::npos) << define;
        // The shader names every look it draws.
        EXPECT_NE(
            std::string(shaders::person_frag).find("LOOK_" + std::string(kLooks[look].glslName)),
            std::string::npos)
            << kLooks[look].name;
    }
    for (int look : autoCutLooks)
        EXPECT_TRUE(look >= 0 && look < kLookCount) << "Auto Cut names look " << look;
    EXPECT_EQ(lookNamed("No Such Look"), -1);
}

TEST(EffectTables, PosterTapsAreFetchedOnlyWhereTheyLandOnTexelCentres) {
    // Six pixels of a 1080-line frame are whole pixels at heights that are multiples of 180.
    const struct {
        int inW, inH, outW, outH;
        bool onTexels;
    } cases[] = {
        {1920, 1080, 1920, 1080, true},
        {1280, 720, 1280, 720, true},
        {3840, 2160, 3840, 2160, true},
        {320, 180, 320, 180, true},
        {1024, 768, 1024, 768, false},
        {854, 480, 854, 480, false},
        {1280, 720, 1920, 1080, false},
        {1920, 1080, 1920, 1081, false},
        {0, 0, 0, 0, false},
        {1920, 1080, 1919, 1080, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tapsLandOnTexels(c.inW, c.inH, c.outW, c.outH), c.onTexels)
            << c.inW << "x" << c.inH << " into " << c.outW << "x" << c.outH;
    EXPECT_NE(lookDefinesGlsl().find("#define POSTER_TAP_PX " + std::to_string(kPosterTapPixels)),
              std::string::npos);
}

TEST(EffectTables, OptionParametersListTheirTables) {
    for (const ParameterRow& row : parameterTable()) {
        if (std::string(row.name) == "Look") {
            EXPECT_EQ(row.options(), lookOptions());
        }
        if (std::string(row.name) == "Subject Key") {
            const std::vector<std::string> options = row.options();
            ASSERT_EQ(options.size(), size_t(kKeyCount));
            for (int key = 0; key < kKeyCount; ++key)
                EXPECT_EQ(options[key], kKeys[key].name);
            EXPECT_EQ(options[kWholePicture], "Whole Picture");
        }
        if (row.kind == fx::ParameterKind::Option) {
            EXPECT_LT(int(row.defaultValue), int(row.options().size())) << row.name;
        }
    }
}

} // namespace
