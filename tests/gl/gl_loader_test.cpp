// Entry-point lookup and the one-time loader, on the real GL library of this machine.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "ffgl/gl_table.h"
#include "gl/gl_call_tally.h"
#include "gl/gl_loader.h"
#include "gl/gl_proc_linux.h"
#include "host/egl_context.h"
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
    GlCallTally counter;
    EXPECT_TRUE(loadGL());
    EXPECT_TRUE(loadGL());
    EXPECT_EQ(counter.total(), 0);
    GLint major = 0;
    gl.getIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_GE(major, 4);
}

bool listed(const char* extension) {
    GLint count = 0;
    gl.getIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        if (std::string(reinterpret_cast<const char*>(gl.getStringi(GL_EXTENSIONS, GLuint(i)))) == extension) return true;
    }
    return false;
}

// Builds leave the frame exactly where the context lists one of the two extensions, and the loader
// then asked for the driver's own count of compiler threads. Mesa's llvmpipe lists both.
TEST_F(GlLoaderContextTest, ParallelBuildsFollowTheContextsExtensionList) {
    const bool offered = listed("GL_KHR_parallel_shader_compile") || listed("GL_ARB_parallel_shader_compile");
    EXPECT_EQ(gl.maxShaderCompilerThreads != nullptr, offered);
    if (std::string(reinterpret_cast<const char*>(gl.getString(GL_RENDERER))).rfind("llvmpipe", 0) == 0) {
        EXPECT_TRUE(offered) << "llvmpipe lists GL_KHR_parallel_shader_compile";
    }
    if (offered) {
        GLint threads = 0;
        gl.getIntegerv(GL_MAX_SHADER_COMPILER_THREADS_KHR, &threads);
        EXPECT_EQ(GLuint(threads), 0xFFFFFFFFu);
    }
}

// The current context names the context a program belongs to: the same value for as long as one
// context is current, another for another context, and null with none current.
TEST_F(GlLoaderContextTest, CurrentContextTellsContextsApart) {
    void* const shared = glCurrentContext();
    ASSERT_NE(shared, nullptr) << "the tests' EGL context is current";
    EXPECT_EQ(glCurrentContext(), shared);
    {
        host::EglContext other;
        std::string why;
        ASSERT_TRUE(other.create(&why)) << why;
        void* const second = glCurrentContext();
        EXPECT_NE(second, nullptr);
        EXPECT_NE(second, shared);
        other.destroy();
        EXPECT_EQ(glCurrentContext(), nullptr);
    }
    std::string why;
    ASSERT_TRUE(test::ensureGlContext(&why)) << why;
    EXPECT_EQ(glCurrentContext(), shared);
}

TEST(GlLibrary, FirstOfTheListThatOpensAndGlvndFirst) {
    EXPECT_STREQ(kGlLibraryNames[0], "libOpenGL.so.0");
    EXPECT_STREQ(kGlLibraryNames[1], "libGL.so.1");
    const char* const none[] = {"libBeadrunNoSuchGL.so.0", nullptr, "libBeadrunNoSuchGL.so.1"};
    EXPECT_EQ(openFirstLibrary(none, 3), nullptr);
    EXPECT_EQ(openFirstLibrary(none, 0), nullptr);
    EXPECT_EQ(openFirstLibrary(nullptr, 2), nullptr);
}

// The table filled from libGL.so.1 alone, as on a machine without libOpenGL.so.0: a missing first
// library falls through to it, every entry point is found there and draws on the current context.
void* fallbackLibrary = nullptr;

TEST_F(GlLoaderContextTest, FallsBackToLibGlWhenLibOpenGlIsMissing) {
    const char* const names[] = {"libBeadrunNoSuchGL.so.0", "libGL.so.1"};
    fallbackLibrary = openFirstLibrary(names, 2);
    ASSERT_NE(fallbackLibrary, nullptr) << "libGL.so.1 (Debian package libgl1) did not open";
    void* const direct = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(direct, fallbackLibrary);
    if (direct) dlclose(direct);

    const GlTable saved = gl;
    ASSERT_TRUE(loadGlTable([](const char* name) -> void* { return dlsym(fallbackLibrary, name); }));
    EXPECT_EQ(dlsym(fallbackLibrary, "glNoSuchEntryPoint"), nullptr);
    const char* version = reinterpret_cast<const char*>(gl.getString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, reinterpret_cast<const char*>(saved.getString(GL_VERSION)));
    // A GL 2+ entry point through libGL.so.1 makes a real object in the current context.
    const GLuint shader = gl.createShader(GL_FRAGMENT_SHADER);
    EXPECT_NE(shader, 0u);
    EXPECT_EQ(gl.isShader(shader), GL_TRUE);
    gl.deleteShader(shader);
    EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
    gl = saved;
    dlclose(fallbackLibrary);
    fallbackLibrary = nullptr;
}

}  // namespace
}  // namespace fx
