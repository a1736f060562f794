#pragma once
#include "ffgl/gl_table.h"

namespace fx {

// Reads glGetError up to maxReads times, stopping at the first GL_NO_ERROR, so that the next error
// check sees only what the following calls raise. Bounded because a lost context may keep reporting.
inline void drainGlErrors(int maxReads) {
    for (int i = 0; i < maxReads; ++i) {
        if (gl.getError() == GL_NO_ERROR) return;
    }
}

// Bound for the places that mean "until GL answers GL_NO_ERROR": far more than the one flag per
// error kind a healthy context keeps, and still no stall on a context that never stops reporting.
constexpr int kDrainAllErrors = 64;

}  // namespace fx
