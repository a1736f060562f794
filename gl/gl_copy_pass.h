#pragma once
// The copy pass: draws the host's input texture over the whole viewport, scaled by an opacity
// (premultiplied: all four channels). It sets no blend state; the caller decides.
#include <cstdint>

#include "gl/gl_program.h"
#include "plugin/fx_frame.h"

namespace fx {

// Fragment body for buildProgram: uniforms uTex, uMaxUV, uOp; input vUV; output oCol.
extern const char* const kCopyFragmentBody;

// Nothing when the frame has no input or the program is empty. Leaves copyProgram in use and the
// input bound on unit 0 (the frame's end-of-frame reset clears both).
void copyPass(const FxFrame& frame, GlProgram& copyProgram, uint32_t fullscreenVao, float opacity);

}  // namespace fx
