#pragma once
// The copy pass: draws the host's input texture over the whole viewport, scaled by an opacity
// (premultiplied: all four channels). It sets no blend state; the caller decides.
#include <cstdint>

#include "gl/gl_program.h"

namespace fx {

// Fragment body for buildProgram: uniforms uTex, uMaxUV, uOp; input vUV; output oCol.
extern const char* const kCopyFragmentBody;

// The texture to copy: a host's input may be larger than its image, so only the part up to maxUV (Width
// / HardwareWidth, Height / HardwareHeight) is drawn.
struct CopySource {
    uint32_t texture = 0;  // GL_TEXTURE_2D name; 0 = none
    float maxUV[2] = {1.0f, 1.0f};
};

// Nothing when there is no texture or the program is empty. Leaves copyProgram in use and the texture
// bound on unit 0 (the caller's end-of-frame reset clears both).
void copyPass(const CopySource& source, GlProgram& copyProgram, uint32_t fullscreenVao, float opacity);

}  // namespace fx
