// Texture and instance-buffer wrappers on a real context: ownership, formats, growth.
#include <gtest/gtest.h>

#include <vector>

#include "ffgl/gl_table.h"
#include "gl/gl_call_tally.h"
#include "gl/gl_instance_buffer.h"
#include "gl/gl_texture.h"
#include "tests/support/gl_context.h"

namespace fx {
namespace {


class GlResourcesTest : public test::GlTest {};

TEST_F(GlResourcesTest, TextureCreateRecordsItsShapeAndFreesThePreviousOne) {
    GlTexture tex;
    const uint8_t pixels[2 * 3 * 4] = {};
    ASSERT_TRUE(tex.create(2, 3, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE, pixels, GL_RGBA, GL_UNSIGNED_BYTE));
    EXPECT_EQ(tex.width, 2);
    EXPECT_EQ(tex.height, 3);
    EXPECT_EQ(tex.internalFormat, GL_RGBA8);
    const uint32_t first = tex.id;
    ASSERT_TRUE(tex.create(4, 4, GL_RGBA8, GL_LINEAR, GL_REPEAT));
    EXPECT_EQ(gl.isTexture(first), GL_FALSE);
    const uint32_t second = tex.id;
    // A failed creation still frees what the wrapper held and leaves it empty.
    EXPECT_FALSE(tex.create(0, 4, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    EXPECT_EQ(gl.isTexture(second), GL_FALSE);
    EXPECT_EQ(tex.id, 0u);
    EXPECT_EQ(tex.width, 0);
    EXPECT_EQ(tex.height, 0);
    EXPECT_EQ(tex.internalFormat, 0);
    EXPECT_FALSE(tex.create(4, -1, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    // A GL error (an internal format that is no format) also leaves it empty.
    EXPECT_FALSE(tex.create(4, 4, 0x1234, GL_NEAREST, GL_CLAMP_TO_EDGE));
    EXPECT_EQ(tex.id, 0u);
}

TEST_F(GlResourcesTest, TextureWithoutPixelsTakesFormatAndTypeFromItsInternalFormat) {
    // GL rejects an RGBA/unsigned-byte upload description for a float or red-only internal format, so
    // these succeed only when the wrapper substitutes the matching pair.
    const int32_t formats[] = {GL_R8, GL_R16F, GL_R32F, GL_RG8, GL_RG16F, GL_RG32F, GL_RGBA16F, GL_RGBA32F};
    for (int32_t format : formats) {
        SCOPED_TRACE(format);
        GlTexture tex;
        EXPECT_TRUE(tex.create(8, 2, format, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_UNSIGNED_BYTE));
        GLint actual = 0;
        gl.bindTexture(GL_TEXTURE_2D, tex.id);
        gl.getTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &actual);
        gl.bindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(actual, format);
        tex.release();
    }
}

TEST_F(GlResourcesTest, TextureUpdateReplacesTheWholeImageWithTightRows) {
    GlTexture tex;
    ASSERT_TRUE(tex.create(3, 2, GL_R32F, GL_NEAREST, GL_CLAMP_TO_EDGE));
    const float values[6] = {1, 2, 3, 4, 5, 6};
    tex.update(values, GL_RED, GL_FLOAT);
    float back[6] = {};
    gl.bindTexture(GL_TEXTURE_2D, tex.id);
    gl.getTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, back);
    gl.bindTexture(GL_TEXTURE_2D, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], values[i]);
    // Odd-width byte rows need unpack alignment 1 during the upload and 4 again afterwards.
    GlTexture bytes;
    const uint8_t rows[3 * 2] = {10, 20, 30, 40, 50, 60};
    ASSERT_TRUE(bytes.create(3, 2, GL_R8, GL_NEAREST, GL_CLAMP_TO_EDGE, rows, GL_RED, GL_UNSIGNED_BYTE));
    GLint alignment = 0;
    gl.getIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    uint8_t got[8] = {};
    gl.bindTexture(GL_TEXTURE_2D, bytes.id);
    gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.getTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, got);
    gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.bindTexture(GL_TEXTURE_2D, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], rows[i]);
    tex.release();
    bytes.release();
}

TEST_F(GlResourcesTest, EmptyWrappersDoNothing) {
    GlTexture tex;
    GlInstanceBuffer buffer;
    const float data[4] = {};
    GlCallTally counter;
    tex.update(data, GL_RED, GL_FLOAT);
    tex.release();
    buffer.upload(data, 1);
    buffer.release();
    EXPECT_EQ(counter.total(), 0);
    EXPECT_EQ(buffer.count, 0);
}

// A benchmark's sink keeps the driver out of the measured frames, but a texture or buffer the plugin
// makes then must still succeed: the sink hands out names of its own (a made-up name 0 made every
// frame that grew a grid table fail and start over), and says so once, so that the benchmark can
// have the plugin drop them before it draws for real again.
TEST_F(GlResourcesTest, ASinkMakesTexturesAndBuffersWithNamesOfItsOwn) {
    GlCallTally::takeSinkNames();
    GlTexture tex;
    GlInstanceBuffer buffer;
    const int32_t viewport[4] = {0, 0, 64, 64};
    {
        GlCallTally sink(true, viewport);
        ASSERT_TRUE(tex.create(2048, 3, GL_RG32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RG, GL_FLOAT));
        const int32_t sizes[1] = {4};
        ASSERT_TRUE(buffer.create(sizes, 1, 1));
        EXPECT_NE(tex.id, 0u);
        EXPECT_NE(buffer.vbo, 0u);
        EXPECT_EQ(sink.count("glGenTextures"), 1);
    }
    EXPECT_EQ(gl.isTexture(tex.id), GL_FALSE) << "the driver never made it";
    EXPECT_TRUE(GlCallTally::takeSinkNames());
    EXPECT_FALSE(GlCallTally::takeSinkNames());
    {
        GlCallTally counting;  // a tally that forwards hands out the driver's names
        GlTexture real;
        ASSERT_TRUE(real.create(1, 1, GL_R8, GL_NEAREST, GL_CLAMP_TO_EDGE));
        EXPECT_EQ(gl.isTexture(real.id), GL_TRUE);
        real.release();
    }
    EXPECT_FALSE(GlCallTally::takeSinkNames());
}

TEST_F(GlResourcesTest, InstanceBufferLayoutIsInterleavedWithTheDivisor) {
    GlInstanceBuffer buffer;
    buffer.create({4, 2, 1}, 1);
    EXPECT_EQ(buffer.floatsPerInstance, 7);
    EXPECT_EQ(buffer.count, 0);
    EXPECT_EQ(buffer.capacityBytes, 0);
    gl.bindVertexArray(buffer.vao);
    const GLint sizes[3] = {4, 2, 1};
    for (GLuint i = 0; i < 3; ++i) {
        GLint enabled = 0, size = 0, stride = 0, divisor = 0, type = 0, binding = 0;
        gl.getVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        gl.getVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        gl.getVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        gl.getVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        gl.getVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        gl.getVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &binding);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, sizes[i]);
        EXPECT_EQ(stride, 28);
        EXPECT_EQ(divisor, 1);
        EXPECT_EQ(type, GL_FLOAT);
        EXPECT_EQ(static_cast<GLuint>(binding), buffer.vbo);
    }
    gl.bindVertexArray(0);
    GLint arrayBinding = -1;
    gl.getIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBinding);
    EXPECT_EQ(arrayBinding, 0);
    // Creating again frees the first pair.
    const uint32_t oldVao = buffer.vao, oldVbo = buffer.vbo;
    buffer.create({2}, 0);
    EXPECT_EQ(gl.isVertexArray(oldVao), GL_FALSE);
    EXPECT_EQ(gl.isBuffer(oldVbo), GL_FALSE);
    buffer.release();
    EXPECT_EQ(buffer.vao, 0u);
    EXPECT_EQ(buffer.vbo, 0u);
    EXPECT_EQ(buffer.floatsPerInstance, 0);
}

TEST_F(GlResourcesTest, UploadGrowsOnlyWhenNeeded) {
    GlInstanceBuffer buffer;
    buffer.create({2, 3}, 1);  // 5 floats, 20 bytes per instance
    std::vector<float> twenty(20 * 5), ten(10 * 5);
    for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<float>(i);
    for (size_t i = 0; i < ten.size(); ++i) ten[i] = -1.0f - static_cast<float>(i);

    GlCallTally counter;
    buffer.upload(twenty.data(), 20);
    EXPECT_EQ(counter.count("glBufferData"), 1);
    EXPECT_EQ(buffer.capacityBytes, 400);
    EXPECT_EQ(buffer.count, 20);

    counter.reset();
    buffer.upload(ten.data(), 10);
    EXPECT_EQ(counter.count("glBufferData"), 0);
    EXPECT_EQ(counter.count("glBufferSubData"), 1);
    EXPECT_EQ(buffer.capacityBytes, 400);
    EXPECT_EQ(buffer.count, 10);

    // The store keeps its size; the first 10 instances are the new ones, the rest the old ones.
    std::vector<float> back(20 * 5);
    gl.bindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
    GLint size = 0;
    gl.getBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    gl.getBufferSubData(GL_ARRAY_BUFFER, 0, 400, back.data());
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(size, 400);
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(back[i], ten[i]) << i;
    for (size_t i = 50; i < 100; ++i) EXPECT_EQ(back[i], twenty[i]) << i;

    counter.reset();
    buffer.upload(nullptr, 0);
    EXPECT_EQ(counter.count("glBufferData"), 0);
    EXPECT_EQ(counter.count("glBufferSubData"), 0);
    EXPECT_EQ(buffer.count, 0);

    counter.reset();
    std::vector<float> more(30 * 5, 2.0f);
    buffer.upload(more.data(), 30);
    EXPECT_EQ(counter.count("glBufferData"), 1);
    EXPECT_EQ(buffer.capacityBytes, 600);
    buffer.release();
}

}  // namespace
}  // namespace fx
