// The effect's tables against what is built from them: a row naming no uniform fails the
// build and every uniform a program has is set by a row, every Settings
// field is filled by a parameter row, the looks and keys agree with the option lists and the
// shaders, and a look or a key without a shader branch fails to build.
#include "effect/FloorDetection.h"
#include "effect/FloorShadow.h"
#include "effect/Keys.h"
#include "effect/Looks.h"
#include "effect/Parameters.h"
#include "effect/Performer.h"
#include "effect/Sequencer.h"
#include "effect/ShaderSource.h"
#include "effect/WordDrawing.h"
#include "effect/WordPlacement.h"
#include "fx/gl/Gl.h"
#include "support/GlTest.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace blazonet;

namespace {

bool isSampler(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return true;
    default:
        return false;
    }
}

/// The active non-sampler uniforms of a program, by the names the tables use.
std::vector<std::string> activeValueUniforms(uint32_t program) {
    using GetActiveUniform = void (*)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*);
    static const auto getActiveUniform =
        reinterpret_cast<GetActiveUniform>(eglGetProcAddress("glGetActiveUniform"));
    std::vector<std::string> names;
    if (getActiveUniform == nullptr) {
        ADD_FAILURE() << "no glGetActiveUniform";
        return names;
    }
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        getActiveUniform(program, GLuint(i), sizeof name, &length, &size, &type, name);
        std::string n(name, size_t(length));
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        if (!isSampler(type)) names.push_back(n);
    }
    return names;
}

/// Uniforms of a pass's programs that no row of its tables sets: they would read 0.
template <class Inputs>
std::vector<std::string> namesWithoutRow(const std::vector<const PassProgram<Inputs>*>& programs) {
    std::set<std::string> missing;
    for (const PassProgram<Inputs>* p : programs) {
        std::set<std::string> rows;
        for (const UniformTable<Inputs>& table : p->tables)
            for (size_t i = 0; i < table.count; ++i)
                rows.insert(table.rows[i].name);
        for (const std::string& name : activeValueUniforms(p->program.id))
            if (rows.count(name) == 0) missing.insert(name);
    }
    return {missing.begin(), missing.end()};
}

/// Every program of every pass, built for every key source, with what each check finds.
class EffectTablesTest : public testsupport::GlTest {
  protected:
    struct Found {
        const char* pass;
        std::vector<std::string> uniformsWithoutRow;
    };
    void SetUp() override {
        GlTest::SetUp();
        for (KeySource source = 0; source < kKeySourceCount; ++source)
            ASSERT_TRUE(floor.build(source) && shadow.build(source) && performer.build(source))
                << "key source " << source;
        ASSERT_TRUE(words.buildProgram());
    }
    void TearDown() override {
        floor.release();
        shadow.release();
        performer.release();
        words.release();
        EXPECT_EQ(testsupport::drainGlErrors(), 0u);
    }
    template <class Inputs>
    static Found check(const char* pass, const std::vector<const PassProgram<Inputs>*>& programs) {
        return {pass, namesWithoutRow(programs)};
    }
    template <class Inputs, size_t N>
    static std::vector<const PassProgram<Inputs>*> each(const PassProgram<Inputs> (&programs)[N]) {
        std::vector<const PassProgram<Inputs>*> out;
        for (const PassProgram<Inputs>& p : programs)
            if (p.built()) out.push_back(&p); // a key with no floor has no columns program
        return out;
    }
    std::vector<Found> passes() const {
        std::vector<const PassProgram<FrameInputs>*> looks;
        for (const auto* byKey : {&performer.looks, &performer.onTexels})
            for (const Performer::LookPrograms& programs : *byKey)
                for (const PassProgram<FrameInputs>& look : programs)
                    if (look.built()) looks.push_back(&look);
        return {
            check("bn_person_*", looks),
            check<FrameInputs>("bn_copy", {&performer.copy}),
            check("bn_shadow", each(shadow.programs)),
            check("bn_cols", each(floor.columnsPrograms)),
            check<FeetInputs>("bn_feet", {&floor.feetProgram}),
            check<WordInputs>("bn_word", {&words.program}),
        };
    }

    FloorDetection floor;
    FloorShadow shadow;
    Performer performer;
    WordRenderer words;
};

std::vector<fx::LogItem> gItems;
void watch(fx::LogItem item, const std::string&) {
    gItems.push_back(item);
}

// A row naming no active uniform fails the build: of its program, or of the pass when the
// pass's programs differ by what is compiled in and each may leave a row out.
TEST_F(EffectTablesTest, ARowNamingNoActiveUniformFailsTheBuild) {
    using Table = UniformTable<int>;
    static const UniformRow<int> kA[] = {{"uA", [](int32_t, const int&) {}}};
    static const UniformRow<int> kAB[] = {{"uA", [](int32_t, const int&) {}},
                                          {"uB", [](int32_t, const int&) {}}};
    static const UniformRow<int> kAC[] = {{"uA", [](int32_t, const int&) {}},
                                          {"uC", [](int32_t, const int&) {}}};
    const std::string usesA = "#version 410 core\nuniform float uA;\nuniform float uB;\n"
                              "out vec4 fragColor;\nvoid main() { fragColor = vec4(uA); }\n";
    const std::string usesB = "#version 410 core\nuniform float uA;\nuniform float uB;\n"
                              "out vec4 fragColor;\nvoid main() { fragColor = vec4(uB); }\n";
    const struct {
        const char* what;
        Table table;
        RowCheck check;
        bool built;
        size_t missing; // NoActiveUniform items logged
    } cases[] = {
        {"every row used", kA, RowCheck::Program, true, 0},
        {"uB unused by this program", kAB, RowCheck::Program, false, 1},
        {"uB left to the pass", kAB, RowCheck::Pass, true, 0},
    };
    fx::setLogWatcherForTesting(watch);
    for (const auto& c : cases) {
        gItems.clear();
        PassProgram<int> program;
        testing::internal::CaptureStderr();
        EXPECT_EQ(program.build({c.table}, usesA, "bn_rows", nullptr, c.check), c.built) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(gItems, std::vector<fx::LogItem>(c.missing, fx::LogItem::NoActiveUniform))
            << c.what;
        EXPECT_EQ(program.built(), c.built) << c.what;
        program.release();
    }
    // Over a pass: uB is used by the second program, uC by none.
    const struct {
        Table table;
        bool used;
    } passes[] = {{kAB, true}, {kAC, false}};
    for (const auto& pass : passes) {
        gItems.clear();
        PassProgram<int> first, second;
        ASSERT_TRUE(first.build({pass.table}, usesA, "bn_first", nullptr, RowCheck::Pass));
        ASSERT_TRUE(second.build({pass.table}, usesB, "bn_second", nullptr, RowCheck::Pass));
        testing::internal::CaptureStderr();
        EXPECT_EQ(everyRowUsed<int>("bn_pass", {&first, &second}), pass.used);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(gItems.size(), pass.used ? 0u : 1u);
        first.release();
        second.release();
    }
    fx::setLogWatcherForTesting(nullptr);
}

TEST_F(EffectTablesTest, EveryUniformOfAProgramIsSetByARow) {
    for (const Found& p : passes())
        for (const std::string& name : p.uniformsWithoutRow)
            ADD_FAILURE() << p.pass << " has uniform \"" << name << "\", which no row sets";
}

TEST_F(EffectTablesTest, ALookOrAKeyWithoutAShaderBranchFailsToBuild) {
    // The performer shader as built for a look or a key number the tables do not have.
    const std::string pixelKeys = keySourceGlsl(kPixelKey);
    const struct {
        const char* what;
        std::string extra;
    } cases[] = {
        {"look", pixelKeys + "#define LOOK " + std::to_string(kLookCount) + "\n"},
        {"key", pixelKeys + keyBranchGlsl(kKeyCount) + "#define LOOK 0\n"},
    };
    for (const auto& c : cases) {
        const std::string source = effectShaderSource(shaders::person_frag, c.extra);
        fx::ShaderProgram program;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(program.build(source.c_str(), "bn_person_missing")) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_NE(program.error.find("has no branch"), std::string::npos)
            << c.what << ": " << program.error;
        program.release();
    }
}

// Counts an aggregate's fields: the most initialisers it accepts, each convertible to any
// field type (brace elision never applies, since every field takes one directly).
struct AnyField {
    template <class T> constexpr operator T() const { return T{}; }
};
template <class T, class... Fields>
constexpr auto accepts(int) -> decltype(void(T{std::declval<Fields>()...}), true) {
    return true;
}
template <class T, class... Fields> constexpr bool accepts(...) {
    return false;
}
template <class T, class... Fields> constexpr size_t fieldCount() {
    if constexpr (accepts<T, Fields..., AnyField>(0))
        return fieldCount<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

TEST(EffectTables, EverySettingsFieldIsFilledByOneRow) {
    std::set<std::pair<size_t, size_t>> filled; // offset and size of each field a row fills
    Settings s{};
    const char* base = reinterpret_cast<const char*>(&s);
    for (const ParameterRow& row : parameterTable())
        std::visit(
            [&](auto field) {
                if constexpr (!std::is_same_v<decltype(field), int32_t Handles::*>) {
                    const char* at = reinterpret_cast<const char*>(&(s.*field));
                    EXPECT_TRUE(filled.insert({size_t(at - base), sizeof(s.*field)}).second)
                        << row.name << " fills a field another row fills";
                }
            },
            row.field);
    EXPECT_EQ(filled.size(), fieldCount<Settings>()) << "a Settings field no row fills";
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
    for (Look look : kAutoCutLooks)
        EXPECT_TRUE(look >= 0 && look < kLookCount) << "Auto Cut names look " << look;
    EXPECT_EQ(lookNamed("No Such Look"), -1);
}

TEST(EffectTables, KeysAreDefinedEachWithAFamilyAndEachMatteTextureAFreeUnit) {
    const std::string defines = keyDefinesGlsl();
    const std::string branches = keyBranchGlsl(kPixelKey);
    for (int32_t key = 0; key < kKeyCount; ++key) {
        const KeyRow& row = kKeys[key];
        const std::string name = "KEY_" + std::string(row.glslName);
        EXPECT_NE(defines.find("#define " + name + " " + std::to_string(key) + "\n"),
                  std::string::npos)
            << row.name;
        EXPECT_NE(branches.find(name), std::string::npos) << row.name << " has no branch";
        // Each key has a family of its own, its key compiled in.
        const KeySource source = keySourceOf(key);
        EXPECT_GE(source, kPixelKey) << row.name;
        EXPECT_LT(source, kKeySourceCount) << row.name;
        EXPECT_EQ(keysOf(source), std::vector<int32_t>{key}) << row.name;
        EXPECT_NE(keySourceGlsl(source).find("#define KEY_TEXTURE " +
                                             std::to_string(row.matteUnit != kFromPixel)),
                  std::string::npos)
            << row.name;
        if (row.matteUnit == kFromPixel) continue;
        // The keying passes bind the input and the floor estimate beside the matte.
        EXPECT_NE(row.matteUnit, unit::kInput) << row.name;
        EXPECT_NE(row.matteUnit, unit::kFloorEstimate) << row.name;
    }
    EXPECT_EQ(keySourceOf(kKeyCount), kPixelKey) << "a key outside the table";
    EXPECT_EQ(keySourceOf(-1), kPixelKey) << "a key outside the table";
}

TEST(EffectTables, TapsAreFetchedOnlyWhereTheyLandOnTexelCentres) {
    // Six pixels of a 1080-line frame are whole pixels at heights that are multiples of 180.
    const struct {
        int inW, inH, outW, outH;
        bool pixels, taps; // pixels land on texels; White Poster's taps do too
    } cases[] = {
        {1920, 1080, 1920, 1080, true, true},
        {1280, 720, 1280, 720, true, true},
        {3840, 2160, 3840, 2160, true, true},
        {320, 180, 320, 180, true, true},
        {1024, 768, 1024, 768, true, false},
        {854, 480, 854, 480, true, false},
        {1280, 720, 1920, 1080, false, false},
        {1920, 1080, 1920, 1081, false, false},
        {0, 0, 0, 0, false, false},
        {1920, 1080, 1919, 1080, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pixelsLandOnTexels(c.inW, c.inH, c.outW, c.outH), c.pixels)
            << c.inW << "x" << c.inH << " into " << c.outW << "x" << c.outH;
        EXPECT_EQ(tapsLandOnTexels(c.inW, c.inH, c.outW, c.outH), c.taps)
            << c.inW << "x" << c.inH << " into " << c.outW << "x" << c.outH;
        // A look with whole-pixel taps fetches only where those land too; the others
        // wherever the pixels do.
        for (int look = 0; look < kLookCount; ++look)
            EXPECT_EQ(lookDrawsOnTexels(look, c.inW, c.inH, c.outW, c.outH),
                      kLooks[look].wholePixelTaps ? c.taps : c.pixels)
                << kLooks[look].name << " " << c.inW << "x" << c.inH;
    }
    EXPECT_FALSE(lookDrawsOnTexels(kLookCount, 1920, 1080, 1920, 1080));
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
