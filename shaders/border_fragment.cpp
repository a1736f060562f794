/*
 * Supplies the border fragment body in two forms, one general and one with a style written in as
 * constants. The general body is joined at compile time and reads its rows from uniforms in a
 * loop. The specialised body is built as a string on each call: definitions, edge library, shared
 * functions with the opening of main, one fxRow call per row, then the closing text. Both share
 * the same pieces, so a change to the shading functions reaches both, while a change to the fxRow
 * parameters must be made in the row loop text and here.
 */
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
// The order matters because GLSL needs a function or uniform declared before its use. The last
// three parts form a single main: the head opens it and declares the accumulators, the rows add to
// them, and the tail writes the output and closes the brace.
constexpr auto kBorderFragmentBody = glslConcat(kEdgeLibrary, kBorderUniforms, kGlyphShapes, kPalette,
                                                kGlyphClasses, kLevel, kBorderMain, kBorderMainHead,
                                                kBorderMainRows, kBorderMainTail);
// Stops with main still open, so that the generated rows can be appended inside it. The edge
// library is left out here and is added separately, ahead of this text.
constexpr auto kBorderFunctions =
    glslConcat(kBorderUniforms, kGlyphShapes, kPalette, kGlyphClasses, kLevel, kBorderMain, kBorderMainHead);
}  // namespace

// The pointer refers to a constant with static storage and a closing NUL, so it stays valid for
// the whole run and the caller must not free it.
const char* borderFragmentBody() { return kBorderFragmentBody.data(); }

std::string borderFragmentBodyFor(const BorderSpecialisation& look) {
    // The definitions come first: the palette and main test them.
    std::string body = "\n#define FX_PALETTE " + std::to_string(look.palette) + "\n#define FX_MODE " +
                       std::to_string(look.mode) + "\n#define FX_FLAGS " + std::to_string(look.flags) + "\n";
    // The edge library tests this name with #ifdef, so it must stand before that text, and it is
    // left undefined rather than set to 0 when arcs may occur.
    if (look.noArcs) body += "#define FX_NO_ARCS 1\n";
    if (look.noGrids) body += "#define FX_NO_GRIDS 1\n";
    body += kEdgeLibrary.data();
    body += kBorderFunctions.data();
    // Keeps the index inside the three rows of glyphIds and matches the general loop, which also
    // stops at three: a count of 5 gives 3 rows, and -1 gives none.
    const int rows = look.rowCount < 0 ? 0 : (look.rowCount > 3 ? 3 : look.rowCount);
    for (int i = 0; i < rows; ++i) {
        body += "    fxRow(e, " + std::to_string(i) + ", ivec4(";
        for (int j = 0; j < 4; ++j) {
            // As the general program reads them: int(id + 0.5).
            body += std::to_string(static_cast<int>(look.glyphIds[i][j] + 0.5f)) + (j < 3 ? ", " : "");
        }
        // N, mode, flags and the accumulators are locals that the head of main declares, so these
        // names must change together with it. The glow argument becomes a literal, which lets the
        // compiler drop the glow branches.
        body += std::string("), N, mode, flags, ") + (look.glowOn ? "true" : "false") + ", acc, al, glow, gcol);\n";
    }
    // Without this part main would have neither an output nor its closing brace; it follows even
    // when there are no rows.
    body += kBorderMainTail;
    return body;
}

}  // namespace fx
