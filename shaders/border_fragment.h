#pragma once
// The border program's fragment body, as handed to buildProgram (which puts the version line and
// the common helper block in front): the edge shading library, then the effect's part in this
// order: uniforms, sdBox/sdSeg/glyph, palette, rigid, level, main. The vertex stage is the band
// vertex shader.

namespace fx {

const char* borderFragmentBody();

}  // namespace fx
