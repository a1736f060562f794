#pragma once
// The per-frame record the effect base hands to the effect's render. Built anew every frame.
#include <cstdint>

namespace fx {

struct FxFrame {
    uint32_t inputTex = 0;            // host's first input texture (GL_TEXTURE_2D); 0 = none
    float maxUV[2] = {1.0f, 1.0f};    // Width/HardwareWidth, Height/HardwareHeight (1 if hardware size 0)
    uint32_t texSize[2] = {0, 0};     // Width, Height of the input; 0 without input
    int32_t viewport[4] = {0, 0, 0, 0};  // x, y, width, height of GL_VIEWPORT when the frame began
    uint32_t hostFbo = 0;             // framebuffer the host passed for this frame
    double time = 0.0;                // seconds of effect time after this frame's step
    float dt = 0.0f;                  // seconds, this frame's step (0 .. 0.1)
    double beat = 0.0;                // beats
    float bpm = 120.0f;               // tempo used for this frame
    bool timeReset = false;           // first frame after GL initialisation, or after a pause
    uint64_t frameIndex = 0;          // frames processed before this one
};

}  // namespace fx
