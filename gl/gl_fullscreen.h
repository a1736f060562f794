#pragma once
// The full-screen triangle: one triangle from an empty vertex array whose corners come from
// gl_VertexID, covering the whole viewport with vUV running 0..1 across it (origin bottom-left).
#include <cstdint>

namespace fx {

// Complete vertex source ("#version 410 core"), output vec2 vUV.
extern const char* const kFullscreenVertexShader;

// Creates the empty vertex array into vao when vao is 0.
void createFullscreenVao(uint32_t& vao);
// Deletes vao when it is not 0, then sets it to 0.
void deleteFullscreenVao(uint32_t& vao);
// Draws the triangle with vao bound, then unbinds; draws nothing when vao is 0.
void drawFullscreen(uint32_t vao);

}  // namespace fx
