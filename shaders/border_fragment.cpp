#include "shaders/border_fragment.h"

#include "shaders/border_main.glsl.h"
#include "shaders/border_uniforms.glsl.h"
#include "shaders/edge_library.glsl.h"
#include "shaders/glsl_concat.h"
#include "shaders/glyph_shapes.glsl.h"
#include "shaders/level.glsl.h"
#include "shaders/palette.glsl.h"

namespace fx {

namespace {
constexpr auto kBorderFragmentBody = glslConcat(kEdgeLibrary, kBorderUniforms, kGlyphShapes, kPalette,
                                                kGlyphClasses, kLevel, kBorderMain);
}  // namespace

const char* borderFragmentBody() { return kBorderFragmentBody.data(); }

}  // namespace fx
