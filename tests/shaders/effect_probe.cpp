/*
 * Runs one of the effect's shader functions per pass, so that a test can read its raw results as
 * pixel values. The fragment body joins the effect's own GLSL pieces to a small main that branches
 * on uProbeWhat. build() has to succeed first. Border uniforms then stay in the program until set
 * again, while each draw call loads its own branch number and arguments and fills the target the
 * caller has begun.
 */
#include "tests/shaders/effect_probe.h"

#include "ffgl/gl_table.h"
#include "shaders/border_uniforms.glsl.h"
#include "shaders/glsl_concat.h"
#include "shaders/glyph_shapes.glsl.h"
#include "shaders/level.glsl.h"
#include "shaders/palette.glsl.h"
#include "shaders/uniform_table.h"
#include "tests/shaders/shader_harness.h"

namespace fx::test {

namespace {

// Pixel centres lie at half integers, so floor turns 3.5 into column 3. Integers packed into the
// vec4s are non-negative here and get 0.5 added before truncation, so 2.9999 still reads as 3.
constexpr char kProbeMain[] = R"GLSL(
uniform int uProbeWhat;
uniform vec4 uProbeA;
uniform vec4 uProbeB;
void main() {
    vec2 f = gl_FragCoord.xy;
    float c = floor(f.x);
    if (uProbeWhat == 0) {
        float fade;
        int id = int(uProbeA.x + 0.5);
        float sd = glyph(id, f - uProbeB.xy, uProbeA.y, uProbeA.z, uProbeA.w, fade);
        oCol = vec4(sd, fade, rigid(id) ? 1.0 : 0.0, clamp(0.5 - sd, 0.0, 1.0) * fade);
    } else if (uProbeWhat == 1) {
        oCol = vec4(palette(uProbeA.x + c * uProbeA.y, c, c, uProbeA.z), 1.0);
    } else {
        float lv = level(c, int(uProbeA.x + 0.5), uProbeA.y, uProbeA.z, int(uProbeB.x + 0.5),
                         int(uProbeB.y + 0.5));
        oCol = vec4(lv, 0.0, 0.0, 1.0);
    }
}
)GLSL";

// The probe's own uniforms; the effect's are set through the band program's table.
enum ProbeUniform : int32_t { kProbeWhat, kProbeA, kProbeB, kProbeUniformCount };
// Same order as ProbeUniform, whose values index this table.
constexpr const char* kProbeUniformNames[kProbeUniformCount] = {"uProbeWhat", "uProbeA", "uProbeB"};

// The effect's own order: uniforms, sdBox/sdSeg/glyph, palette, rigid, level.
constexpr auto kProbeBody = glslConcat(kBorderUniforms, kGlyphShapes, kPalette, kGlyphClasses, kLevel, kProbeMain);

}  // namespace

const char* effectProbeBody() { return kProbeBody.data(); }

// A freshly linked program has all uniforms at 0, so only uDir needs a start value. On failure
// nothing is set.
bool EffectProbe::build(std::string* log) {
    if (!buildProgram(program_, effectProbeBody(), nullptr, log)) return false;
    use();
    setDir(1.0f);
    return true;
}

// glUniform calls write to the current program, hence every setter binds this one first.
void EffectProbe::use() { gl.useProgram(program_.id); }

void EffectProbe::setDir(float dir) {
    use();
    gl.uniform1f(program_.location(kBandUniformNames, kUDir), dir);
}

// Replaces all four components, so changing one means passing the other three again.
void EffectProbe::setCol(float palette, float spread, float colourPhase, float time) {
    use();
    gl.uniform4f(program_.location(kBandUniformNames, kUCol), palette, spread, colourPhase, time);
}

void EffectProbe::setCustom(float ar, float ag, float ab, float br, float bg, float bb) {
    use();
    gl.uniform4f(program_.location(kBandUniformNames, kUColA), ar, ag, ab, 1.0f);
    gl.uniform4f(program_.location(kBandUniformNames, kUColB), br, bg, bb, 1.0f);
}

void EffectProbe::setAnimPhase(float z) {
    use();
    gl.uniform4f(program_.location(kBandUniformNames, kUAnim), 0.0f, 0.0f, z, 0.0f);
}

// With centreX 29.5, the pixel centred at 32.5 evaluates q.x = 3.
void EffectProbe::glyphAt(int id, float hx, float r, float cell, float centreX, float centreY) {
    use();
    gl.uniform1i(program_.location(kProbeUniformNames, kProbeWhat), 0);
    gl.uniform4f(program_.location(kProbeUniformNames, kProbeA), static_cast<float>(id), hx, r, cell);
    gl.uniform4f(program_.location(kProbeUniformNames, kProbeB), centreX, centreY, 0.0f, 0.0f);
    drawFullscreenPass();
}

// A dx of 0 holds x fixed while cell and side still follow the column.
void EffectProbe::paletteRow(float x0, float dx, float alt) {
    use();
    gl.uniform1i(program_.location(kProbeUniformNames, kProbeWhat), 1);
    gl.uniform4f(program_.location(kProbeUniformNames, kProbeA), x0, dx, alt, 0.0f);
    drawFullscreenPass();
}

// The animation phase is not an argument: it comes from the last setAnimPhase().
void EffectProbe::levelRow(int row, float unit, float n, int mode, int flags) {
    use();
    gl.uniform1i(program_.location(kProbeUniformNames, kProbeWhat), 2);
    gl.uniform4f(program_.location(kProbeUniformNames, kProbeA), static_cast<float>(row), unit, n, 0.0f);
    gl.uniform4f(program_.location(kProbeUniformNames, kProbeB), static_cast<float>(mode), static_cast<float>(flags), 0.0f, 0.0f);
    drawFullscreenPass();
}

}  // namespace fx::test
