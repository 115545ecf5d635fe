// The plug-in's log: every message on standard error, and through the host's
// callback while one is set, shader failures included.
#include "fx/Log.h"
#include "fx/gl/ShaderProgram.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::vector<std::string> gForwarded;
void FF_CALL forward(const char* text) {
    gForwarded.push_back(text);
}

class Log : public ::testing::Test {
  protected:
    void SetUp() override { gForwarded.clear(); }
    void TearDown() override { fx::setLogCallback(nullptr); }
};

TEST_F(Log, StderrAlwaysTheCallbackOnlyWhileSet) {
    const std::string longLog(10000, 'e'); // past any fixed buffer a shader log could fill
    struct Step {
        FFLogCallback callback;
        const char* detail;
        std::string expected;
        size_t forwardedAfter;
    } steps[] = {
        {nullptr, "first", "[WemFX] first 1\n", 0},
        {forward, "second", "[WemFX] second 2\n", 1},
        {forward, longLog.c_str(), "[WemFX] " + longLog + " 3\n", 2},
        {nullptr, "fourth", "[WemFX] fourth 4\n", 2},
    };
    int n = 0;
    for (const Step& s : steps) {
        fx::setLogCallback(s.callback);
        CaptureStderr();
        fx::logMessage("[WemFX] %s %d\n", s.detail, ++n);
        EXPECT_EQ(GetCapturedStderr(), s.expected) << "step " << n;
        ASSERT_EQ(gForwarded.size(), s.forwardedAfter) << "step " << n;
        if (s.callback) {
            EXPECT_EQ(gForwarded.back(), s.expected) << "step " << n;
        }
    }
}

class LogFromGl : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        gForwarded.clear();
    }
    void TearDown() override {
        program.release();
        fx::setLogCallback(nullptr);
    }
    fx::ShaderProgram program;
};

TEST_F(LogFromGl, ShaderFailureReachesTheHostWithItsInfoLog) {
    fx::setLogCallback(forward);
    CaptureStderr();
    EXPECT_FALSE(program.build("#version 410 core\nvoid main() { broken_here }\n", "bn_bad"));
    const std::string err = GetCapturedStderr();
    ASSERT_EQ(gForwarded.size(), 1u);
    EXPECT_EQ(gForwarded[0], "[WemFX] shader bn_bad failed:\n" + program.log + "\n");
    EXPECT_EQ(gForwarded[0], err) << "the host and standard error read the same text";
    EXPECT_FALSE(program.log.empty()) << "the compiler's own words are passed on";
}

} // namespace
