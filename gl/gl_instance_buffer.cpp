#include "gl/gl_instance_buffer.h"

#include <cstddef>

#include "ffgl/gl_table.h"
#include "gl/gl_errors.h"

namespace fx {

bool GlInstanceBuffer::create(const int32_t* sizes, int32_t attributeCount, uint32_t divisor) {
    release();
    drainGlErrors(kDrainAllErrors);
    gl.genVertexArrays(1, &vao);
    gl.genBuffers(1, &vbo);
    if (vao == 0 || vbo == 0) {
        release();
        return false;
    }
    floatsPerInstance = 0;
    for (int32_t i = 0; i < attributeCount; ++i) floatsPerInstance += sizes[i];
    gl.bindVertexArray(vao);
    gl.bindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = static_cast<GLsizei>(4 * floatsPerInstance);
    size_t offset = 0;
    for (int32_t i = 0; i < attributeCount; ++i) {
        const GLuint location = static_cast<GLuint>(i);
        gl.enableVertexAttribArray(location);
        gl.vertexAttribPointer(location, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        gl.vertexAttribDivisor(location, divisor);
        offset += 4 * static_cast<size_t>(sizes[i]);
    }
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    gl.bindVertexArray(0);
    count = 0;
    capacityBytes = 0;
    if (gl.getError() != GL_NO_ERROR) {
        release();
        return false;
    }
    return true;
}

void GlInstanceBuffer::upload(const float* data, int32_t n) {
    if (vbo == 0) return;
    if (n < 0) n = 0;
    const int64_t bytes = static_cast<int64_t>(floatsPerInstance) * n * 4;
    gl.bindBuffer(GL_ARRAY_BUFFER, vbo);
    if (capacityBytes < bytes) {
        gl.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_DYNAMIC_DRAW);
        capacityBytes = bytes;
    } else if (bytes != 0) {
        gl.bufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    }
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    count = n;
}

void GlInstanceBuffer::uploadRange(const float* data, int32_t first, int32_t last) {
    if (vbo == 0 || !data) return;
    first = first < 0 ? 0 : first;
    last = last > count ? count : last;
    if (last <= first) return;
    const int64_t stride = static_cast<int64_t>(floatsPerInstance) * 4;
    gl.bindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.bufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(stride * first),
                     static_cast<GLsizeiptr>(stride * (last - first)), data + static_cast<int64_t>(floatsPerInstance) * first);
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
}

void GlInstanceBuffer::release() {
    if (vbo != 0) gl.deleteBuffers(1, &vbo);
    if (vao != 0) gl.deleteVertexArrays(1, &vao);
    vao = vbo = 0;
    count = floatsPerInstance = 0;
    capacityBytes = 0;
}

}  // namespace fx
