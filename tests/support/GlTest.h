#pragma once
// Fixture for tests that need a real OpenGL 4.1 core context: one headless
// context per test process, current on the test thread, entry points loaded.
#include <gtest/gtest.h>

namespace testsupport {

/// Makes the process's headless context current and loads our GL table;
/// returns false (with a gtest failure) when either fails.
bool ensureGlContext();

/// Reads and clears every pending GL error; returns the first one (0 for none).
unsigned drainGlErrors();

class GlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlContext());
        drainGlErrors();
    }
};

} // namespace testsupport
