/*
 * Uploads a host image as a GL texture that may be larger than the image. The texels are assembled
 * in memory first, padding and flipped rows together, and go up in one call.
 */
#include "host/input_texture.h"

#include <cstring>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace fx::host {

// Answers 0 for an empty image or a hardware size smaller than it; otherwise the caller owns the
// texture.
uint32_t makeInputTexture(const Image& image, int hardwareWidth, int hardwareHeight, bool linear) {
    const int hw = hardwareWidth > 0 ? hardwareWidth : image.width;
    const int hh = hardwareHeight > 0 ? hardwareHeight : image.height;
    if (image.empty() || hw < image.width || hh < image.height) return 0;
    std::vector<uint8_t> texels(static_cast<size_t>(hw) * hh * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = 255;
        texels[i + 1] = 0;
        texels[i + 2] = 255;
        texels[i + 3] = 255;
    }
    const size_t row = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        // GL's first row is the bottom one: with 4 image rows, y = 0 copies row 3. The stride is
        // hw, so the padding lies to the right and above.
        std::memcpy(&texels[static_cast<size_t>(y) * hw * 4], image.pixel(0, image.height - 1 - y), row);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hw, hh, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Puts back GL's default alignment of 4 for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

}  // namespace fx::host
