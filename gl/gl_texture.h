#pragma once
// A 2D texture that owns its GL name. Sizes are in texels; row 0 is the bottom row (GL order).
#include <cstdint>

#include "ffgl/gl_table.h"

namespace fx {

struct GlTexture {
    uint32_t id = 0;             // GL texture name; 0 = none
    int32_t width = 0;           // texels, of the last successful creation
    int32_t height = 0;          // texels
    int32_t internalFormat = 0;  // GL internal format of the last successful creation

    // Frees what it held, then creates a texture without mipmaps. Without pixels, format and type
    // follow the internal format for the red/red-green and float formats. False (and id 0) on a
    // size below 1 or a GL error.
    bool create(int32_t width, int32_t height, int32_t internalFormat, int32_t filter, int32_t wrap,
                const void* pixels = nullptr, uint32_t format = GL_RGBA, uint32_t type = GL_UNSIGNED_BYTE);
    // Replaces the whole image (rows tightly packed); nothing when empty. Leaves unit's binding 0.
    void update(const void* pixels, uint32_t format, uint32_t type);
    // Deletes the texture; all fields 0.
    void release();
};

// Binds id as GL_TEXTURE_2D on texture unit `unit` (which stays the active unit).
void bindTexture(uint32_t unit, uint32_t id);

}  // namespace fx
