#pragma once
// A 2D texture that owns its GL name. Sizes are in texels; row 0 is the bottom row (GL order).
#include <cstdint>

#include "ffgl/gl_table.h"

namespace fx {

// Move-only: a copy's release would free a name GL may since have given to someone else. Nothing is
// freed on destruction, since no context need be current then; release() runs at GL de-initialisation.
struct GlTexture {
    uint32_t id = 0;             // GL texture name; 0 = none
    int32_t width = 0;           // texels, of the last successful creation
    int32_t height = 0;          // texels
    int32_t internalFormat = 0;  // GL internal format of the last successful creation

    GlTexture() = default;
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;
    GlTexture(GlTexture&& other) noexcept { take(other); }
    GlTexture& operator=(GlTexture&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    // Whether a texture is held: false before the first create, after a failed one and after
    // release.
    bool valid() const { return id != 0; }
    // Frees what it held, then creates a texture without mipmaps. Without pixels, format and type
    // follow the internal format for the red/red-green and float formats. False (and id 0) on a
    // size below 1 or a GL error.
    bool create(int32_t width, int32_t height, int32_t internalFormat, int32_t filter, int32_t wrap,
                const void* pixels = nullptr, uint32_t format = GL_RGBA, uint32_t type = GL_UNSIGNED_BYTE);
    // Replaces the whole image (rows tightly packed); nothing when empty. Leaves unit's binding 0.
    void update(const void* pixels, uint32_t format, uint32_t type);
    // Deletes the texture; all fields 0.
    void release();

private:
    void take(GlTexture& other) noexcept {
        id = other.id;
        width = other.width;
        height = other.height;
        internalFormat = other.internalFormat;
        other.id = 0;
        other.width = other.height = other.internalFormat = 0;
    }
};

// Rows for a texture whose height follows the data: `rows`, or the next count above it that is not a
// power of two, and at least 3. llvmpipe (Mesa's software rasteriser) specialises a program's machine
// code on whether each bound texture's sides are powers of two, and generates it again at the first
// draw after one of them changes side of that line: about a second of the render thread for the
// border program, on the frame a table grows. Heights kept off the powers of two never cross it.
// Other drivers ignore the extra row.
inline int32_t rowsOffPowerOfTwo(int32_t rows) {
    if (rows < 3) return 3;
    return (rows & (rows - 1)) == 0 ? rows + 1 : rows;
}

// Binds id as GL_TEXTURE_2D on texture unit `unit` (which stays the active unit).
void bindTexture(uint32_t unit, uint32_t id);

}  // namespace fx
