// The Windows GL lookup under Wine's opengl32: GL 1.1 names come from the library's exports,
// newer ones from wglGetProcAddress once a context is current, and both one-time steps hold under
// concurrent first calls. Each test runs in a process of its own (CTest), so "first call" is real.
#include "gl/gl_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ffgl/gl_table.h"
#include "tests/support/test_env.h"
#include "host/wgl_context.h"

namespace {

using fx::WglContext;

void* exported(const char* name) {
    const HMODULE lib = GetModuleHandleW(L"opengl32.dll");
    return lib ? reinterpret_cast<void*>(GetProcAddress(lib, name)) : nullptr;
}

void* fromWgl(const char* name) { return reinterpret_cast<void*>(wglGetProcAddress(name)); }

// Skips (or under CI fails) when no window context can be made: Wine's X11 driver needs a display.
#define FX_REQUIRE_WGL(ctx, ...)                                                                  \
    do {                                                                                          \
        if (!fx::wglDisplayAvailable() || !(ctx).create(__VA_ARGS__)) {                     \
            if (fx::test::ciMode()) FAIL() << "no WGL context: " << (ctx).error();                \
            GTEST_SKIP() << "no WGL context (DISPLAY unset or no GL): " << (ctx).error();         \
        }                                                                                         \
    } while (0)

TEST(WindowsGlLookup, ConcurrentFirstCallsAgree) {
    // Eight callers released at once race through both one-time steps.
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<void*> got(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            got[i] = fx::glProcAddress("glGetString");
        });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (void* p : got) EXPECT_EQ(p, got[0]);
    EXPECT_EQ(got[0], exported("glGetString"));
}

TEST(WindowsGlLookup, WithoutAContextOnlyTheLibraryExportsAreFound) {
    struct Case {
        const char* name;
        bool exportedByOpengl32;
    };
    const Case cases[] = {{"glGetString", true}, {"glClear", true}, {"glBindTexture", true},
                          {"glCreateShader", false}, {"glGenVertexArrays", false}, {"glNoSuchFunction", false}};
    for (const Case& c : cases) {
        void* p = fx::glProcAddress(c.name);
        if (c.exportedByOpengl32) {
            EXPECT_NE(p, nullptr) << c.name;
            EXPECT_EQ(p, exported(c.name)) << c.name;
        } else {
            EXPECT_EQ(p, nullptr) << c.name;
        }
    }
    EXPECT_EQ(fx::glProcAddress(nullptr), nullptr);
}

TEST(WindowsGlLookup, WithAContextNewerFunctionsComeFromTheDriver) {
    WglContext ctx;
    FX_REQUIRE_WGL(ctx);
    for (const char* name : {"glCreateShader", "glGenVertexArrays", "glVertexAttribDivisor", "glBindBufferBase"}) {
        void* p = fx::glProcAddress(name);
        EXPECT_NE(p, nullptr) << name;
        EXPECT_EQ(p, fromWgl(name)) << name;
    }
    // wglGetProcAddress does not serve GL 1.1 names; the library's export is the answer.
    for (const char* name : {"glGetString", "glClear", "glTexImage2D"}) {
        EXPECT_NE(fx::glProcAddress(name), nullptr) << name;
        EXPECT_EQ(fx::glProcAddress(name), exported(name)) << name;
    }
    EXPECT_EQ(fx::glProcAddress("glNoSuchFunction"), nullptr);
}

TEST(WindowsGlLookup, LoadGlFillsTheTableFromACoreContext) {
    WglContext ctx;
    FX_REQUIRE_WGL(ctx, 4, 1);
    ASSERT_TRUE(fx::loadGL());
    EXPECT_NE(fx::gl.createShader, nullptr);
    EXPECT_NE(fx::gl.vertexAttribDivisor, nullptr);
    GLint major = 0;
    fx::gl.getIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_GE(major, 4);
    const char* version = reinterpret_cast<const char*>(fx::gl.getString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(fx::loadGL());  // later calls answer the first result
}

}  // namespace
