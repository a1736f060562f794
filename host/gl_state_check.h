#pragma once
// The GL state an FFGL plugin must leave after every call (the SDK's default-state contract):
// program 0, texture unit 0, no texture on any unit and target, no buffer bindings, vertex array 0,
// polygon mode FILL, culling off with CCW front faces, blending off with ADD and ONE/ZERO, depth
// test off with LESS and writes on, all colour channels written, scissor test off, and the host's
// framebuffer (draw and read) and viewport.
#include <cstdint>
#include <string>
#include <vector>

namespace fx::host {

// One text per difference, e.g. "GL_CURRENT_PROGRAM is 3, expected 0"; empty when all is default.
// Queries only; it leaves the active texture unit as it found it.
std::vector<std::string> checkDefaultGlState(uint32_t hostFbo, const int32_t viewport[4]);

// Puts back the default state above, so that a difference is charged only to the call that made it.
void restoreDefaultGlState(uint32_t hostFbo, const int32_t viewport[4]);

}  // namespace fx::host
