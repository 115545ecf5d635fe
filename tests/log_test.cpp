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

// Every message the host callback received, in order; cleared before each test.
std::vector<std::string> gForwarded;
void FF_CALL forward(const char* text) {
    gForwarded.push_back(text);
}

class Log : public ::testing::Test {
  protected:
    void SetUp() override { gForwarded.clear(); }
    // Clear the callback so a later test never forwards into a stale vector.
    void TearDown() override { fx::setLogCallback(nullptr); }
};

TEST_F(Log, StderrAlwaysTheCallbackOnlyWhileSet) {
    const std::string longLog(10000, 'e'); // past any fixed buffer a shader log could fill
    // One message per step: the callback to install, its detail, the exact text expected, and the
    // total forwarded so far.
    struct Step {
        FFLogCallback callback;
        const char* detail;
        std::string expected;
        size_t forwardedAfter;
    } steps[] = {
        {nullptr, "first", "[WemFX] shader first failed:\n1\n", 0},
        {forward, "second", "[WemFX] shader second failed:\n2\n", 1},
        {forward, longLog.c_str(), "[WemFX] shader " + longLog + " failed:\n3\n", 2},
        {nullptr, "fourth", "[WemFX] shader fourth failed:\n4\n", 2},
    };
    // Counts the steps; its value becomes the second detail of each message.
    int n = 0;
    for (const Step& s : steps) {
        fx::setLogCallback(s.callback);
        CaptureStderr();
        // The detail fills the first place and the step number the second.
        fx::logItem(fx::LogItem::ShaderFailed, {s.detail, std::to_string(++n)});
        EXPECT_EQ(GetCapturedStderr(), s.expected) << "step " << n;
        // The forwarded count does not grow while the callback is null.
        ASSERT_EQ(gForwarded.size(), s.forwardedAfter) << "step " << n;
        if (s.callback) {
            // The host gets exactly the standard-error text, newline included, even for the
            // 10000-character detail.
            EXPECT_EQ(gForwarded.back(), s.expected) << "step " << n;
        }
    }
}

TEST(LogItems, DetailsFillTheirPlacesInOrder) {
    const struct {
        fx::LogItem item;
        std::vector<std::string> details;
        const char* line;
    } cases[] = {
        {fx::LogItem::NoActiveUniform,
         {"bn_x", "uY"},
         "[WemFX] program bn_x has no active uniform uY\n"},
        {fx::LogItem::PersonMatteOff,
         {"its programs"},
         "[WemFX] person matte off: could not make its programs\n"},
        {fx::LogItem::StageSweepIgnored,
         {"3"},
         "[WemFX] stage key: ignored a sweep grid of 3 x  cells\n"},
        {fx::LogItem::StageGridUnmapped,
         {"extra"},
         "[WemFX] stage key: a read-back grid could not be mapped; skipped\n"},
        {fx::LogItem::Count, {"out of the table"}, "[WemFX] out of the table\n"},
    };
    // A missing detail leaves its place empty, an extra detail is dropped, and Count prints the
    // detail alone after the prefix.
    for (const auto& c : cases)
        EXPECT_EQ(fx::logText(c.item, c.details), c.line);
}

std::vector<fx::LogItem> gItems;
// Records only which item was logged, so a test can see which message a GL call produced.
void watch(fx::LogItem item, const std::string&) {
    gItems.push_back(item);
}

class LogFromGl : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        gForwarded.clear();
        gItems.clear();
        // Set after GlTest::SetUp, so only messages from the test body are watched.
        fx::setLogWatcherForTesting(watch);
    }
    void TearDown() override {
        program.release();
        fx::setLogCallback(nullptr);
        fx::setLogWatcherForTesting(nullptr);
    }
    fx::ShaderProgram program;
};

TEST_F(LogFromGl, ShaderFailureReachesTheHostWithItsInfoLog) {
    fx::setLogCallback(forward);
    CaptureStderr();
    // The source cannot compile, so build returns false and logs ShaderFailed once.
    EXPECT_FALSE(program.build("#version 410 core\nvoid main() { broken_here }\n", "bn_bad"));
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(gItems, std::vector<fx::LogItem>{fx::LogItem::ShaderFailed});
    ASSERT_EQ(gForwarded.size(), 1u);
    // The program name and the compiler's info log are the two details of the forwarded text.
    EXPECT_EQ(gForwarded[0], fx::logText(fx::LogItem::ShaderFailed, {"bn_bad", program.error}));
    EXPECT_EQ(gForwarded[0], err) << "the host and standard error read the same text";
    EXPECT_FALSE(program.error.empty()) << "the compiler's own words are passed on";
}

} // namespace
