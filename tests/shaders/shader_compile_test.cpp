// Every program of the effect and its test bodies assembles and compiles on Mesa with an empty
// info log: no errors and no warnings.
#include <gtest/gtest.h>

#include <string>

#include "gl/gl_fullscreen.h"
#include "shaders/band_vertex_glsl.h"
#include "shaders/border_fragment.h"
#include "shaders/uniform_table.h"
#include "tests/shaders/effect_probe.h"
#include "tests/shaders/shader_harness.h"
#include "tests/support/gl_context.h"

namespace fx::test {
namespace {

struct Body {
    const char* name;
    const char* body;
};

TEST(ShaderCompile, FragmentBodiesCompileWithEmptyLogs) {
    FX_REQUIRE_GL();
    const Body bodies[] = {
        {"border", borderFragmentBody()},
        {"effect probe", effectProbeBody()},
    };
    for (const Body& b : bodies) {
        const StageLog fs = compileAlone(GL_FRAGMENT_SHADER, assembledFragment(b.body));
        EXPECT_TRUE(fs.compiled) << b.name << ": " << fs.log;
        EXPECT_EQ(fs.log, "") << b.name;
    }
}

TEST(ShaderCompile, BandVertexShaderCompilesWithEmptyLog) {
    FX_REQUIRE_GL();
    const StageLog vs = compileAlone(GL_VERTEX_SHADER, kBandVertexGlsl);
    EXPECT_TRUE(vs.compiled) << vs.log;
    EXPECT_EQ(vs.log, "");
}

TEST(ShaderCompile, BorderProgramLinksWithEmptyLogAndKnowsItsUniforms) {
    FX_REQUIRE_GL();
    GlProgram program;
    std::string log;
    ASSERT_TRUE(buildProgram(program, borderFragmentBody(), kBandVertexGlsl, &log)) << log;
    EXPECT_EQ(programLog(program.id), "");
    // Every uniform of the table that the frame sets and the band pass binds is live in the linked
    // program; uJoin is the one the shading never reads (the mitre is the only joint shape).
    for (int32_t slot = 0; slot < kBandUniformCount; ++slot) {
        if (slot == kUJoin) continue;
        EXPECT_GE(program.location(kBandUniformNames, slot), 0) << kBandUniformNames[slot];
    }
    EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
    program.release();
}

TEST(ShaderCompile, EffectProbeLinksWithEmptyLog) {
    FX_REQUIRE_GL();
    GlProgram program;
    std::string log;
    ASSERT_TRUE(buildProgram(program, effectProbeBody(), nullptr, &log)) << log;
    EXPECT_EQ(programLog(program.id), "");
    program.release();
}

}  // namespace
}  // namespace fx::test
