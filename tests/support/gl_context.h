#pragma once
// A real GL context for GL tests: one headless EGL context (GL 4.1+ core) per test process, current
// on the main thread, with the entry-point table loaded. A test that cannot get one is skipped, or
// fails under CI (CI=true).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_env.h"

namespace fx::test {

// Creates the context on first use and loads the table; false with the reason in why on failure.
bool ensureGlContext(std::string* why);

// Fixture for GL tests: makes sure the context exists (see FX_REQUIRE_GL) before every test.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
};

}  // namespace fx::test

#define FX_REQUIRE_GL()                                                            \
    do {                                                                           \
        std::string fxGlWhy_;                                                      \
        if (!::fx::test::ensureGlContext(&fxGlWhy_)) {                             \
            if (::fx::test::ciMode()) FAIL() << "no GL context: " << fxGlWhy_;     \
            else GTEST_SKIP() << "no GL context: " << fxGlWhy_;                    \
        }                                                                          \
    } while (0)
