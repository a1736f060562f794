/*
 * Creates, refills and deletes the GL texture a GlTexture holds, and binds textures to units for
 * drawing. A creation first drops the old texture, and the size and format fields are filled only
 * once GL has accepted the new one, so a failure leaves them all 0. Uploads use unpack alignment 1
 * and put back GL's default of 4.
 */
#include "gl/gl_texture.h"

#include "gl/gl_errors.h"

namespace fx {

namespace {

// Format and type for a texture created without pixels: GL validates them even then, and the float
// formats reject an integer type.
void uploadFormatFor(int32_t internalFormat, uint32_t& format, uint32_t& type) {
    // A format not listed keeps the caller's format and type; GL_RGBA16F and GL_RGBA32F change
    // only the type.
    switch (internalFormat) {
        case GL_R8: format = GL_RED; break;
        case GL_R16F:
        case GL_R32F: format = GL_RED; type = GL_FLOAT; break;
        case GL_RG8: format = GL_RG; break;
        case GL_RG16F:
        case GL_RG32F: format = GL_RG; type = GL_FLOAT; break;
        case GL_RGBA16F:
        case GL_RGBA32F: type = GL_FLOAT; break;
        default: break;
    }
}

}  // namespace

bool GlTexture::create(int32_t w, int32_t h, int32_t requestedFormat, int32_t filter, int32_t wrap, const void* pixels,
                       uint32_t format, uint32_t type) {
    if (id != 0) gl.deleteTextures(1, &id);
    id = 0;
    width = height = internalFormat = 0;
    if (w <= 0 || h <= 0) return false;
    // Errors left by earlier calls are cleared first, or the getError below would blame this
    // texture for them.
    drainGlErrors(kDrainAllErrors);
    gl.genTextures(1, &id);
    if (id == 0) return false;
    gl.bindTexture(GL_TEXTURE_2D, id);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // With level 0 as the last level, the texture is complete without mipmaps whatever the filter.
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Rows are tightly packed: a GL_R8 row 5 texels wide is 5 bytes, where alignment 4 would read
    // 8.
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!pixels) uploadFormatFor(requestedFormat, format, type);
    gl.texImage2D(GL_TEXTURE_2D, 0, requestedFormat, w, h, 0, format, type, pixels);
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.bindTexture(GL_TEXTURE_2D, 0);
    if (gl.getError() != GL_NO_ERROR) {
        gl.deleteTextures(1, &id);
        id = 0;
        return false;
    }
    width = w;
    height = h;
    internalFormat = requestedFormat;
    return true;
}

void GlTexture::update(const void* pixels, uint32_t format, uint32_t type) {
    if (id == 0) return;
    gl.bindTexture(GL_TEXTURE_2D, id);
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, pixels);
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.bindTexture(GL_TEXTURE_2D, 0);
}

void GlTexture::release() {
    if (id != 0) gl.deleteTextures(1, &id);
    id = 0;
    width = height = internalFormat = 0;
}

void bindTexture(uint32_t unit, uint32_t id) {
    gl.activeTexture(GL_TEXTURE0 + unit);
    gl.bindTexture(GL_TEXTURE_2D, id);
}

}  // namespace fx
