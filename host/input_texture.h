#pragma once
// The input texture a host hands to an effect: an RGBA8 GL_TEXTURE_2D holding an image (rows
// flipped to GL's bottom-first order), clamped at the edges. The host's own GL calls, on the
// current context; the caller deletes the texture.
#include <cstdint>

#include "host/image.h"

namespace fx::host {

// hardwareWidth x hardwareHeight: the allocated size (0: the image's), at least the image's; the
// texels outside the image are opaque magenta, what a host's larger texture may hold (anything),
// made visible. linear: GL_LINEAR filtering, else GL_NEAREST. Answers the texture name, 0 when the
// sizes do not fit.
uint32_t makeInputTexture(const Image& image, int hardwareWidth, int hardwareHeight, bool linear);

}  // namespace fx::host
