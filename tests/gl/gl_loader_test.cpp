// Entry-point lookup and the one-time loader, on the real GL library of this machine.
#include <gtest/gtest.h>

#include <string>

#include "ffgl/gl_table.h"
#include "gl/gl_loader.h"
#include "tests/support/gl_call_counter.h"
#include "tests/support/gl_context.h"

namespace fx {
namespace {

TEST(GlLoader, VersionRule) {
    struct Case { int major, minor; bool ok; };
    const Case cases[] = {{0, 0, false}, {2, 1, false}, {3, 2, false}, {3, 3, true},
                          {3, 9, true},  {4, 0, true},  {4, 1, true},  {4, 6, true}};
    for (const Case& c : cases) EXPECT_EQ(glVersionSupported(c.major, c.minor), c.ok) << c.major << "." << c.minor;
}

TEST(GlLoader, LookupFindsCoreAndOldEntryPointsOnly) {
    EXPECT_NE(glProcAddress("glGetString"), nullptr);     // GL 1.0
    EXPECT_NE(glProcAddress("glCreateShader"), nullptr);  // GL 2.0
    EXPECT_NE(glProcAddress("glVertexAttribDivisor"), nullptr);
    EXPECT_EQ(glProcAddress("glNoSuchEntryPoint"), nullptr);
    EXPECT_EQ(glProcAddress(nullptr), nullptr);
}

TEST(GlLoader, TableLoadFailsWithoutLookupOrWithAMissingEntry) {
    const GlTable saved = gl;
    EXPECT_FALSE(loadGlTable(nullptr));
    EXPECT_EQ(gl.getString, nullptr);
    // A lookup that serves everything but one entry point leaves no half-filled table behind.
    EXPECT_FALSE(loadGlTable([](const char* name) -> void* {
        return std::string(name) == "glVertexAttribDivisor" ? nullptr : glProcAddress(name);
    }));
    EXPECT_EQ(gl.createShader, nullptr);
    EXPECT_TRUE(loadGlTable(&glProcAddress));
    EXPECT_NE(gl.createShader, nullptr);
    gl = saved;
}

class GlLoaderContextTest : public test::GlTest {};

TEST_F(GlLoaderContextTest, LaterCallsAnswerTheFirstResultWithoutTouchingGl) {
    // The fixture's context made the first call.
    test::GlCallCounter counter;
    EXPECT_TRUE(loadGL());
    EXPECT_TRUE(loadGL());
    EXPECT_EQ(counter.total(), 0);
    GLint major = 0;
    gl.getIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_GE(major, 4);
}

}  // namespace
}  // namespace fx
