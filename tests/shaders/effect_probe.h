#pragma once
// A fragment body that runs the effect's glyph, palette and level functions for chosen inputs and
// writes their results into the colour target:
// - glyph:   q = window position - centre; (sd, fade, rigid ? 1 : 0, coverage clamp(0.5 - sd) * fade)
// - palette: column c evaluates palette(x0 + c * dx, cell c, side c, alt); (rgb, 1)
// - level:   column c evaluates level(cell c, row, unit, N, mode, flags); (lv, 0, 0, 1)
// The border uniforms (uDir, uCol, uColA, uColB, uAnim) are set by the caller.
#include <string>

#include "gl/gl_program.h"

namespace fx::test {

const char* effectProbeBody();

class EffectProbe {
public:
    bool build(std::string* log);
    ~EffectProbe() { program_.release(); }
    GlProgram& program() { return program_; }

    // Border uniforms the functions read. Defaults: uDir +1, everything else 0.
    void setDir(float dir);
    void setCol(float palette, float spread, float colourPhase, float time);
    void setCustom(float ar, float ag, float ab, float br, float bg, float bb);
    void setAnimPhase(float z);

    void glyphAt(int id, float hx, float r, float cell, float centreX, float centreY);
    void paletteRow(float x0, float dx, float alt);
    void levelRow(int row, float unit, float n, int mode, int flags);

private:
    void use();
    GlProgram program_;
};

}  // namespace fx::test
