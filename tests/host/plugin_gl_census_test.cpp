// The GL census on the real plugin file: it counts what the plugin names and deletes through its
// own GL lookup, and nothing the host makes on the same context.
#include <gtest/gtest.h>

#include <string>

#include "host/frame_driver.h"
#include "host/image.h"
#include "host/plugin_gl_census.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_env.h"

namespace fx::host {
namespace {

class PluginGlCensusTest : public test::GlTest {};

int64_t alive(const GlCensusCounts& c, GlObjectKind kind) { return c.alive[int(kind)]; }

TEST_F(PluginGlCensusTest, CountsThePluginsObjectsAndNothingOfTheHosts) {
    const std::string path = (test::binaryDir() / "Beadrun.so").string();
    std::string error;
    EXPECT_FALSE(installGlCensus(path, &error)) << "the plugin is not loaded yet";
    FrameDriver driver;
    ASSERT_TRUE(driver.load(path, true, &error)) << error;
    ASSERT_TRUE(installGlCensus(path, &error)) << error;
    EXPECT_FALSE(installGlCensus(path, &error)) << "one census per process";
    ASSERT_TRUE(driver.instantiate(64, 48, &error)) << error;
    // The host's framebuffer, its colour texture and its input are made with the host's own calls.
    ASSERT_TRUE(driver.setInput(makeTestCard(64, 48)));
    // Past the frames a look holds before the effect builds its own program for it.
    int f = 0;
    for (; f < 16; ++f) ASSERT_EQ(driver.frame(f / 60.0, 120.0f, 0.0f), FF_SUCCESS);
    const GlCensusCounts first = glCensus();
    EXPECT_GT(first.lookups, 0);
    EXPECT_GT(alive(first, GlObjectKind::Texture), 0);
    EXPECT_GT(alive(first, GlObjectKind::Program), 0);
    EXPECT_GT(alive(first, GlObjectKind::VertexArray), 0);
    EXPECT_EQ(first.aliveTotal(), first.created - first.deleted);
    // The general program at initialisation and the look's own after it held: two links, timed.
    EXPECT_EQ(first.linkCalls, alive(first, GlObjectKind::Program));
    EXPECT_GE(first.linkCalls, 2);
    EXPECT_GT(first.buildCalls, first.linkCalls);
    EXPECT_GT(first.buildThreadCpuMs, 0.0);
    EXPECT_GE(first.buildWallMs, 0.0);

    // The steady frame makes nothing new.
    for (const int last = f + 10; f < last; ++f) ASSERT_EQ(driver.frame(f / 60.0, 120.0f, 0.0f), FF_SUCCESS);
    EXPECT_EQ(glCensus().created, first.created);
    EXPECT_EQ(glCensus().linkCalls, first.linkCalls);

    // A host texture made and deleted on the same context between the plugin's calls is not counted.
    ASSERT_TRUE(driver.setInput(makeTestCard(32, 24)));
    EXPECT_EQ(glCensus().aliveTotal(), first.aliveTotal());

    ASSERT_EQ(driver.deinstantiate(), FF_SUCCESS);
    const GlCensusCounts end = glCensus();
    EXPECT_EQ(end.aliveTotal(), 0);
    EXPECT_EQ(end.created, first.created);
    EXPECT_EQ(end.strayDeletes, 0);
    EXPECT_TRUE(driver.stateDifferences().empty());
}

}  // namespace
}  // namespace fx::host
