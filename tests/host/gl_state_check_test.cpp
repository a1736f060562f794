// The host's check of the default GL state reports each difference it is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include "host/gl_state_check.h"
#include "host/host_framebuffer.h"
#include "tests/support/gl_context.h"

namespace fx::host {
namespace {

class GlStateCheckTest : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(target.create(8, 8, &error)) << error;
        fbo = target.fbo();
        colour = target.colour();
        glViewport(0, 0, 8, 8);
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target.release();
    }
    static bool mentions(const std::vector<std::string>& found, const std::string& what) {
        return std::any_of(found.begin(), found.end(), [&](const std::string& s) { return s.find(what) != std::string::npos; });
    }
    HostFramebuffer target;
    GLuint fbo = 0;
    GLuint colour = 0;
    const int32_t viewport[4] = {0, 0, 8, 8};
};

TEST_F(GlStateCheckTest, DefaultStateHasNoDifferences) {
    for (const std::string& d : checkDefaultGlState(fbo, viewport)) ADD_FAILURE() << d;
}

TEST_F(GlStateCheckTest, EveryChangeIsReported) {
    struct Case {
        const char* expected;
        void (*change)(GLuint texture);
        void (*undo)();
    };
    const Case cases[] = {
        {"GL_BLEND enabled", [](GLuint) { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
        {"GL_BLEND_DST_RGB", [](GLuint) { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }, [] { glBlendFunc(GL_ONE, GL_ZERO); }},
        {"GL_BLEND_EQUATION_RGB", [](GLuint) { glBlendEquation(GL_MAX); }, [] { glBlendEquation(GL_FUNC_ADD); }},
        {"GL_ACTIVE_TEXTURE", [](GLuint) { glActiveTexture(GL_TEXTURE3); }, [] { glActiveTexture(GL_TEXTURE0); }},
        {"GL_TEXTURE_BINDING_2D on unit 6",
         [](GLuint t) { glActiveTexture(GL_TEXTURE6); glBindTexture(GL_TEXTURE_2D, t); glActiveTexture(GL_TEXTURE0); },
         [] { glActiveTexture(GL_TEXTURE6); glBindTexture(GL_TEXTURE_2D, 0); glActiveTexture(GL_TEXTURE0); }},
        {"GL_SCISSOR_TEST enabled", [](GLuint) { glEnable(GL_SCISSOR_TEST); }, [] { glDisable(GL_SCISSOR_TEST); }},
        {"GL_COLOR_WRITEMASK[3]", [](GLuint) { glColorMask(1, 1, 1, 0); }, [] { glColorMask(1, 1, 1, 1); }},
        {"GL_VIEWPORT width", [](GLuint) { glViewport(0, 0, 4, 8); }, [] { glViewport(0, 0, 8, 8); }},
        {"GL_DRAW_FRAMEBUFFER_BINDING", [](GLuint) { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); }, [] {}},
        {"GL_CULL_FACE enabled", [](GLuint) { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
        {"GL_DEPTH_WRITEMASK", [](GLuint) { glDepthMask(GL_FALSE); }, [] { glDepthMask(GL_TRUE); }},
        {"glGetError", [](GLuint) { glEnable(0x1234); }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        c.change(colour);
        const auto found = checkDefaultGlState(fbo, viewport);
        EXPECT_TRUE(mentions(found, c.expected)) << (found.empty() ? "(nothing)" : found.front());
        // Undo by hand and by the restore, alternately: both must leave nothing to report.
        if (&c - cases < 6) {
            c.undo();
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        } else {
            restoreDefaultGlState(fbo, viewport);
        }
        EXPECT_TRUE(checkDefaultGlState(fbo, viewport).empty());
    }
}

}  // namespace
}  // namespace fx::host
