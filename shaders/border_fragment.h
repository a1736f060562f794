#pragma once
// The border program's fragment body, as handed to buildProgram (which puts the version line and
// the common helper block in front): the edge shading library, then the effect's part in this
// order: uniforms, sdBox/sdSeg/glyph, palette, rigid, level, main. The vertex stage is the band
// vertex shader.

#include <string>

namespace fx {

const char* borderFragmentBody();

// What a program can be specialised for: the style's row count, glyph ids (per row, per slot;
// 0 = gap) and flags, the palette, the animation mode, whether there is glow, and two facts of the
// geometry it draws (no corner arc, no cell grid). Each is given as
// the general program reads it from its uniform (an index as int(value + 0.5)).
struct BorderSpecialisation {
    float glyphIds[3][4];
    int rowCount;
    int flags;
    int palette;
    int mode;
    bool glowOn;  // false only for "Glow" 0, where the output multiplies every glow value by 0
    // Facts of the geometry drawn: no primitive is a corner arc, no unit has a cell grid. Either
    // leaves out branches that no pixel of such a draw takes; false is right for any geometry.
    bool noArcs;
    bool noGrids;
};

// The body specialised: the same arithmetic in the same order as the general body, with the values
// above as constants, so that it draws the same picture as the general body given the matching
// uniforms, while the compiler drops every branch those constants rule out.
std::string borderFragmentBodyFor(const BorderSpecialisation& look);

}  // namespace fx
