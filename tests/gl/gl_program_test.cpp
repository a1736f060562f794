// Building, failing and caching of GL programs on a real context.
#include <gtest/gtest.h>

#include <string>

#include "ffgl/gl_table.h"
#include "gl/gl_call_tally.h"
#include "gl/gl_fullscreen.h"
#include "gl/gl_program.h"
#include "tests/support/gl_context.h"
#include "tests/support/held_builds.h"

namespace fx {
namespace {


// Its uniforms as a table: a missing one, and one whose name is a prefix of a live one.
enum { kOp, kMissing, kMaxUV, kPrefix, kGoodCount };
constexpr const char* kGoodUniforms[kGoodCount] = {"uOp", "uMissing", "uMaxUV", "uO"};

constexpr const char* kGoodBody = R"(
uniform float uOp;
uniform vec2 uMaxUV;
in vec2 vUV;
out vec4 oCol;
void main() { oCol = vec4(vUV * uMaxUV, uOp, 1.0); }
)";

class GlProgramTest : public test::GlTest {};

// Every failing build: answers false, leaves no program, no shader and no program object behind, and
// the log starts with the stage that failed.
struct FailureCase {
    const char* what;
    const char* fragmentBody;
    const char* vertexSource;  // null: the default full-screen vertex shader
    const char* logPrefix;
    int shadersCreated;        // the fragment stage is never compiled after a failed vertex stage
};

TEST_F(GlProgramTest, FailuresReportTheirStageAndLeaveNothingBehind) {
    const FailureCase cases[] = {
        {"fragment syntax error", "out vec4 oCol; void main() { oCol = vec4(1.0) }", nullptr, "[fs] ", 2},
        {"vertex stage fails", kGoodBody, "#version 410 core\nvoid main() { gl_Position = undefinedThing; }\n",
         "[vs] ", 1},
        // Compiles, but a program needs a main in every stage: only the link sees that.
        {"link fails", "out vec4 oCol; void helper() { oCol = vec4(1.0); }", nullptr, "[link] ", 2},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        GlProgram program;
        std::string log;
        GlCallTally counter;
        EXPECT_FALSE(buildProgram(program, c.fragmentBody, c.vertexSource, &log));
        EXPECT_EQ(program.id, 0u);
        EXPECT_EQ(program.location(kGoodUniforms, kOp), -1);
        EXPECT_EQ(log.rfind(c.logPrefix, 0), 0u) << log;
        EXPECT_GT(log.size(), std::string(c.logPrefix).size()) << "the compiler's message follows the prefix";
        EXPECT_EQ(counter.count("glCreateShader"), c.shadersCreated);
        EXPECT_EQ(counter.count("glDeleteShader"), counter.count("glCreateShader"));
        EXPECT_EQ(counter.count("glDeleteProgram"), counter.count("glCreateProgram"));
    }
}

// A build on the driver's threads ends as the blocking build ends (a program, or the failed
// stage's log and nothing left behind), and asks nothing that waits before the driver reports the
// build complete: held incomplete for a few polls, it stays pending and the program stays empty.
TEST_F(GlProgramTest, ParallelBuildWaitsForCompletionThenEndsLikeTheBlockingBuild) {
    const struct {
        const char* what;
        const char* fragmentBody;
        const char* vertexSource;
        const char* logPrefix;  // null: links
    } cases[] = {
        {"good", kGoodBody, nullptr, nullptr},
        {"fragment syntax error", "out vec4 oCol; void main() { oCol = vec4(1.0) }", nullptr, "[fs] "},
        {"vertex stage fails", kGoodBody, "#version 410 core\nvoid main() { gl_Position = undefinedThing; }\n", "[vs] "},
        {"link fails", "out vec4 oCol; void helper() { oCol = vec4(1.0); }", nullptr, "[link] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::HeldBuilds driver;
        driver.hold();
        GlProgramBuild build;
        ASSERT_TRUE(startBuildProgram(build, c.fragmentBody, c.vertexSource));
        EXPECT_TRUE(build.pending());
        GlProgram program;
        std::string log;
        for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(build.poll(program, &log), GlProgramBuild::State::Pending);
        EXPECT_EQ(program.id, 0u);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(driver.completionQueries(), 3);
        EXPECT_EQ(driver.waitingQueries(), 0);
        driver.release();
        const GlProgramBuild::State end = build.poll(program, &log);
        EXPECT_FALSE(build.pending());
        EXPECT_EQ(build.poll(program, &log), GlProgramBuild::State::Idle);
        if (!c.logPrefix) {
            EXPECT_EQ(end, GlProgramBuild::State::Linked);
            EXPECT_NE(program.id, 0u);
            EXPECT_GE(program.location(kGoodUniforms, kOp), 0);
            EXPECT_TRUE(log.empty()) << log;
        } else {
            EXPECT_EQ(end, GlProgramBuild::State::Failed);
            EXPECT_EQ(program.id, 0u);
            EXPECT_EQ(log.rfind(c.logPrefix, 0), 0u) << log;
        }
        program.release();
    }
}

TEST_F(GlProgramTest, ReleasingAPendingBuildDeletesWhatItMade) {
    test::HeldBuilds driver;
    driver.hold();
    GlProgramBuild build;
    ASSERT_TRUE(startBuildProgram(build, kGoodBody));
    const GLuint program = build.program, vertex = build.vertexShader, fragment = build.fragmentShader;
    build.release();
    EXPECT_FALSE(build.pending());
    EXPECT_EQ(gl.isProgram(program), GL_FALSE);
    EXPECT_EQ(gl.isShader(vertex), GL_FALSE);
    EXPECT_EQ(gl.isShader(fragment), GL_FALSE);
    EXPECT_EQ(driver.waitingQueries(), 0);
}

TEST_F(GlProgramTest, BuildWithoutLogStillAnswers) {
    GlProgram program;
    EXPECT_FALSE(buildProgram(program, "this is not GLSL"));
    EXPECT_EQ(program.id, 0u);
    ASSERT_TRUE(buildProgram(program, kGoodBody));
    EXPECT_NE(program.id, 0u);
    EXPECT_EQ(gl.isProgram(program.id), GL_TRUE);
    program.release();
}

TEST_F(GlProgramTest, UniformTableIsResolvedOncePerLinkMissingNamesIncluded) {
    GlProgram program;
    ASSERT_TRUE(buildProgram(program, kGoodBody));
    GlCallTally counter;
    const int32_t op = program.location(kGoodUniforms, kOp);
    EXPECT_GE(op, 0);
    EXPECT_EQ(program.location(kGoodUniforms, kMissing), -1);
    EXPECT_GE(program.location(kGoodUniforms, kMaxUV), 0);
    EXPECT_NE(program.location(kGoodUniforms, kMaxUV), op);
    EXPECT_EQ(program.location(kGoodUniforms, kPrefix), -1) << "a prefix of a live name is another name";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(program.location(kGoodUniforms, kOp), op);
    EXPECT_EQ(counter.count("glGetUniformLocation"), kGoodCount) << "one question per name, all at once";
    EXPECT_EQ(counter.total(), kGoodCount);
    // Slots outside the table answer -1 without asking GL.
    EXPECT_EQ(program.location(kGoodUniforms, -1), -1);
    EXPECT_EQ(program.location(kGoodUniforms, kGoodCount), -1);
    EXPECT_EQ(counter.total(), kGoodCount);

    // Another table is resolved on its own; coming back resolves the first again.
    constexpr const char* kOther[] = {"uMaxUV"};
    const int32_t maxUV = program.location(kOther, 0);
    EXPECT_EQ(maxUV, program.location(kGoodUniforms, kMaxUV));
    EXPECT_EQ(counter.count("glGetUniformLocation"), 2 * kGoodCount + 1);

    // A new link forgets the locations: the table is asked again.
    ASSERT_TRUE(buildProgram(program, kGoodBody));
    counter.reset();
    EXPECT_GE(program.location(kGoodUniforms, kOp), 0);
    EXPECT_EQ(counter.count("glGetUniformLocation"), kGoodCount);
    program.release();
}

TEST_F(GlProgramTest, UniformWithoutProgramAnswersMinusOneWithoutGl) {
    GlProgram program;
    GlCallTally counter;
    EXPECT_EQ(program.location(kGoodUniforms, kOp), -1);
    EXPECT_EQ(program.location(kGoodUniforms, kOp), -1);
    EXPECT_EQ(counter.total(), 0);
    // Released after a link: the same.
    ASSERT_TRUE(buildProgram(program, kGoodBody));
    EXPECT_GE(program.location(kGoodUniforms, kOp), 0);
    program.release();
    counter.reset();
    EXPECT_EQ(program.location(kGoodUniforms, kOp), -1);
    EXPECT_EQ(counter.count("glGetUniformLocation"), 0);
}

// A moved program carries its locations: the one moved from has neither program nor locations.
TEST_F(GlProgramTest, MovedProgramKeepsItsLocations) {
    GlProgram program;
    ASSERT_TRUE(buildProgram(program, kGoodBody));
    const int32_t op = program.location(kGoodUniforms, kOp);
    GlProgram moved = std::move(program);
    GlCallTally counter;
    EXPECT_EQ(moved.location(kGoodUniforms, kOp), op);
    EXPECT_EQ(counter.total(), 0);
    EXPECT_EQ(program.location(kGoodUniforms, kOp), -1);  // NOLINT(bugprone-use-after-move): the state after a move is the point
    moved.release();
}

TEST_F(GlProgramTest, RelinkDeletesTheOldProgramAlsoWhenTheNewLinkFails) {
    GlProgram program;
    ASSERT_TRUE(buildProgram(program, kGoodBody));
    const uint32_t first = program.id;
    program.location(kGoodUniforms, kOp);
    ASSERT_TRUE(buildProgram(program, kGoodBody));
    EXPECT_EQ(gl.isProgram(first), GL_FALSE);
    const uint32_t second = program.id;
    std::string log;
    EXPECT_FALSE(buildProgram(program, "garbage", nullptr, &log));
    EXPECT_EQ(gl.isProgram(second), GL_FALSE);
    EXPECT_EQ(program.id, 0u);
    program.release();  // on an empty object: no GL call, nothing to free
}

TEST_F(GlProgramTest, ReleaseOfEmptyProgramIssuesNoGlCall) {
    GlProgram program;
    GlCallTally counter;
    program.release();
    EXPECT_EQ(counter.total(), 0);
}

}  // namespace
}  // namespace fx
