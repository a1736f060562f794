/*
 * Builds the host side of a frame in SetUp, runs the effect against it through makeEffect and
 * frameOver, and takes it down in TearDown. The process record points into the fixture's own
 * members, so those must outlive each frame. frameOver dereferences the effect, so makeEffect has
 * to come first.
 */
#include "tests/effect/effect_target_test.h"

#include <chrono>
#include <cstdlib>

#include "ffgl/gl_table.h"
#include "slices/preset_store.h"
#include "tests/support/preset_store_probe.h"

namespace fx::test {

void EffectTargetTest::SetUp() {
    GlTest::SetUp();
    // A skip or fatal failure in the base returns only from the base's SetUp, so this one must
    // stop itself.
    if (IsSkipped() || HasFatalFailure()) return;
    home = std::make_unique<TempDir>();
    setenv("HOME", home->path().c_str(), 1);
    previousClock = setFrameClock(clock_);
    std::vector<float> pixels(static_cast<size_t>(4) * width_ * height_);
    // Four floats per pixel: index 5 is the second pixel's green, kInput[1] = 0.4.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = kInput[i % 4];
    ASSERT_TRUE(inputTex.create(width_, height_, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, pixels.data(), GL_RGBA,
                                GL_FLOAT));
    target = std::make_unique<RenderTarget>(width_, height_, GL_RGBA32F);
    const uint32_t w = static_cast<uint32_t>(width_), h = static_cast<uint32_t>(height_);
    texture = {w, h, w, h, inputTex.id};
    texturePtr = &texture;
    host = {1, &texturePtr, target->fbo()};
}

void EffectTargetTest::TearDown() {
    // googletest calls TearDown even after SetUp stopped early, so effect may be null here.
    if (effect) effect->deInitGL();
    effect.reset();
    target.reset();
    inputTex.release();
    if (previousClock) setFrameClock(previousClock);
    fx::PresetStoreProbe::reset(PresetStore::instance(), std::chrono::milliseconds(3000));
}

void EffectTargetTest::makeEffect() {
    effect = std::make_unique<Beadrun>();
    FFGLViewportStruct vp{0, 0, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)};
    ASSERT_EQ(effect->initGL(&vp), FF_SUCCESS);
}

std::vector<float> EffectTargetTest::frameOver(const float clear[4]) {
    target->bind();
    target->clear(clear[0], clear[1], clear[2], clear[3]);
    EXPECT_EQ(effect->processOpenGL(&host), FF_SUCCESS);
    EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
    return target->read();
}

}  // namespace fx::test
