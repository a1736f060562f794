// One frame through Beadrun.dll as a Windows host renders it: a WGL core context, the library
// loaded with LoadLibraryW, the global queries, FF_INSTANTIATE_GL, FF_PROCESS_OPENGL with an RGBA8
// input texture into the host's own framebuffer, read back, and the instance and library released.
// The plugin finds its GL entry points through its own opengl32.dll and wglGetProcAddress lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/global_query.h"
#include "host/wgl_context.h"
#include "tests/support/test_env.h"
#include "tests/windows/win_test_util.h"

#include <GL/gl.h>

namespace {

using namespace fx;

// Host-side framebuffer calls (GL 3.0), looked up by the host itself.
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kFramebufferComplete = 0x8CD5;
struct HostGl {
    template <class Fn>
    static void lookup(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
    }
    void(APIENTRY* genFramebuffers)(GLsizei, GLuint*) = nullptr;
    void(APIENTRY* bindFramebuffer)(GLenum, GLuint) = nullptr;
    void(APIENTRY* framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    GLenum(APIENTRY* checkFramebufferStatus)(GLenum) = nullptr;
    void(APIENTRY* deleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
    bool load() {
        lookup(genFramebuffers, "glGenFramebuffers");
        lookup(bindFramebuffer, "glBindFramebuffer");
        lookup(framebufferTexture2D, "glFramebufferTexture2D");
        lookup(checkFramebufferStatus, "glCheckFramebufferStatus");
        lookup(deleteFramebuffers, "glDeleteFramebuffers");
        return genFramebuffers && bindFramebuffer && framebufferTexture2D && checkFramebufferStatus && deleteFramebuffers;
    }
};

GLuint makeTexture(GLsizei w, GLsizei h, const void* pixels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

TEST(WindowsRender, OneFrameThroughTheDllInAWglContext) {
    WglContext ctx;
    if (!wglDisplayAvailable() || !ctx.create(4, 1)) {
        if (test::ciMode()) FAIL() << "no WGL context: " << ctx.error();
        GTEST_SKIP() << "no WGL context (DISPLAY unset or no GL): " << ctx.error();
    }
    HostGl hgl;
    ASSERT_TRUE(hgl.load());

    host::PluginLibrary plugin;
    std::string error;
    ASSERT_TRUE(plugin.open(wintest::toUtf8(test::binaryDir() / "Beadrun.dll"), &error)) << error;
    const host::GlobalReport report = host::queryGlobal(plugin);
    ASSERT_TRUE(report.ok) << report.error;

    // A 16:9 frame; the input is one flat colour so that any pixel the effect leaves to the
    // source shows it exactly.
    constexpr GLsizei kW = 320, kH = 180;
    const uint8_t colour[4] = {200, 100, 50, 255};
    std::vector<uint8_t> input(size_t{kW} * kH * 4);
    for (size_t i = 0; i < input.size(); ++i) input[i] = colour[i % 4];
    const GLuint inputTex = makeTexture(kW, kH, input.data());
    const GLuint targetTex = makeTexture(kW, kH, nullptr);
    GLuint fbo = 0;
    hgl.genFramebuffers(1, &fbo);
    hgl.bindFramebuffer(kFramebuffer, fbo);
    hgl.framebufferTexture2D(kFramebuffer, kColorAttachment0, GL_TEXTURE_2D, targetTex, 0);
    ASSERT_EQ(hgl.checkFramebufferStatus(kFramebuffer), kFramebufferComplete);
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    FFGLViewportStruct viewport{0, 0, kW, kH};
    const FFMixed id = plugin.callPointer(FF_INSTANTIATE_GL, &viewport);
    ASSERT_FALSE(host::isNoValue(id.PointerValue)) << "FF_INSTANTIATE_GL refused";
    const FFInstanceID instance = static_cast<FFInstanceID>(id.PointerValue);

    FFGLTextureStruct texture{kW, kH, kW, kH, inputTex};
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct frame{1, textures, fbo};
    double time = 0.0;
    plugin.callPointer(FF_SET_TIME, &time, instance);
    EXPECT_EQ(plugin.callPointer(FF_PROCESS_OPENGL, &frame, instance).UIntValue, FF_SUCCESS);

    // The frame ends with the default state a host expects back, its framebuffer bound.
    struct Binding {
        const char* what;
        GLenum name;
        GLint expected;
    };
    const Binding bindings[] = {
        {"draw framebuffer", 0x8CA6 /* GL_DRAW_FRAMEBUFFER_BINDING */, static_cast<GLint>(fbo)},
        {"program", 0x8B8D /* GL_CURRENT_PROGRAM */, 0},
        {"vertex array", 0x85B5 /* GL_VERTEX_ARRAY_BINDING */, 0},
        {"array buffer", 0x8894 /* GL_ARRAY_BUFFER_BINDING */, 0},
        {"active texture unit", 0x84E0 /* GL_ACTIVE_TEXTURE */, 0x84C0 /* GL_TEXTURE0 */},
        {"texture of unit 0", GL_TEXTURE_BINDING_2D, 0},
        {"blending", GL_BLEND, GL_FALSE},
        {"unpack alignment", GL_UNPACK_ALIGNMENT, 4},
    };
    for (const Binding& b : bindings) {
        GLint value = -1;
        glGetIntegerv(b.name, &value);
        EXPECT_EQ(value, b.expected) << b.what;
    }
    GLint vp[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], kW);
    EXPECT_EQ(vp[3], kH);

    std::vector<uint8_t> out(size_t{kW} * kH * 4);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The middle of the frame is far from every border of the default set-up (no slices: the
    // full frame's outline), so it shows the source at full opacity.
    const size_t mid = (size_t{kH} / 2 * kW + kW / 2) * 4;
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out[mid + c], colour[c], 1) << "channel " << c;

    EXPECT_EQ(plugin.callPointer(FF_DEINSTANTIATE_GL, nullptr, instance).UIntValue, FF_SUCCESS);
    EXPECT_EQ(plugin.callNumber(FF_DEINITIALISE, 0).UIntValue, FF_SUCCESS);
    hgl.bindFramebuffer(kFramebuffer, 0);
    hgl.deleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &targetTex);
    glDeleteTextures(1, &inputTex);
}

}  // namespace
