// Every program of the effect and its test bodies assembles and compiles on Mesa with an empty
// info log: no errors and no warnings.
#include <gtest/gtest.h>

#include <string>

#include "gl/gl_fullscreen.h"
#include "shaders/border_fragment.h"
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
