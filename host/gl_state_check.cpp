/*
 * Compares the current GL context with a table of expected values and can put those values back.
 * The check goes through the error flag, bindings and functions, switches, write masks, viewport
 * and the textures of each unit, and turns each deviation into one text. The restore sets the same
 * items without asking which of them differ. Both work on whatever context is current and take the
 * host's framebuffer and viewport from the caller, the expectations that are not constants. Both
 * end by draining GL errors, so that their own calls are not charged to the next plugin call.
 */
#include "host/gl_state_check.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace fx::host {

namespace {

// One row of the tables below: the enum to query, its text for the message and the expected value.
// The loop over texture bindings compares with 0 itself and does not read value.
struct Expect {
    GLenum pname;
    const char* name;
    GLint value;
};

void compare(std::vector<std::string>& out, const std::string& what, GLint actual, GLint expected) {
    if (actual != expected) {
        out.push_back(what + " is " + std::to_string(actual) + ", expected " + std::to_string(expected));
    }
}

// Some queries can write more than one integer, so the buffer has room for four and only the first
// is used. A query the context rejects writes nothing and reads as 0.
GLint integer(GLenum pname) {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(pname, v);
    return v[0];
}

}  // namespace

// The error flag has to be read before the first query, because a query can raise an error of its
// own that would then look like the plugin's.
std::vector<std::string> checkDefaultGlState(uint32_t hostFbo, const int32_t viewport[4]) {
    std::vector<std::string> out;
    // An error the plugin left behind would be charged to the host's next call.
    const GLenum pending = glGetError();
    // One pending error is reported; further flags are cleared at the end. A leftover
    // GL_INVALID_OPERATION (0x0502) reads "glGetError is 1282, expected 0".
    if (pending != GL_NO_ERROR) out.push_back("glGetError is " + std::to_string(pending) + ", expected 0");
    // Enums are printed as plain decimal numbers: GL_TEXTURE0 is 33984, so a plugin that leaves
    // unit 3 active gives "GL_ACTIVE_TEXTURE is 33987, expected 33984".
    const Expect scalars[] = {
        {GL_CURRENT_PROGRAM, "GL_CURRENT_PROGRAM", 0},
        {GL_ACTIVE_TEXTURE, "GL_ACTIVE_TEXTURE", GL_TEXTURE0},
        {GL_VERTEX_ARRAY_BINDING, "GL_VERTEX_ARRAY_BINDING", 0},
        {GL_ARRAY_BUFFER_BINDING, "GL_ARRAY_BUFFER_BINDING", 0},
        {GL_ELEMENT_ARRAY_BUFFER_BINDING, "GL_ELEMENT_ARRAY_BUFFER_BINDING", 0},
        {GL_UNIFORM_BUFFER_BINDING, "GL_UNIFORM_BUFFER_BINDING", 0},
        {GL_DRAW_INDIRECT_BUFFER_BINDING, "GL_DRAW_INDIRECT_BUFFER_BINDING", 0},
        {GL_PIXEL_PACK_BUFFER_BINDING, "GL_PIXEL_PACK_BUFFER_BINDING", 0},
        {GL_PIXEL_UNPACK_BUFFER_BINDING, "GL_PIXEL_UNPACK_BUFFER_BINDING", 0},
        {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, "GL_TRANSFORM_FEEDBACK_BUFFER_BINDING", 0},
        {GL_POLYGON_MODE, "GL_POLYGON_MODE", GL_FILL},
        {GL_FRONT_FACE, "GL_FRONT_FACE", GL_CCW},
        {GL_BLEND_EQUATION_RGB, "GL_BLEND_EQUATION_RGB", GL_FUNC_ADD},
        {GL_BLEND_EQUATION_ALPHA, "GL_BLEND_EQUATION_ALPHA", GL_FUNC_ADD},
        {GL_BLEND_SRC_RGB, "GL_BLEND_SRC_RGB", GL_ONE},
        {GL_BLEND_SRC_ALPHA, "GL_BLEND_SRC_ALPHA", GL_ONE},
        {GL_BLEND_DST_RGB, "GL_BLEND_DST_RGB", GL_ZERO},
        {GL_BLEND_DST_ALPHA, "GL_BLEND_DST_ALPHA", GL_ZERO},
        {GL_DEPTH_FUNC, "GL_DEPTH_FUNC", GL_LESS},
        {GL_DRAW_FRAMEBUFFER_BINDING, "GL_DRAW_FRAMEBUFFER_BINDING", static_cast<GLint>(hostFbo)},
        {GL_READ_FRAMEBUFFER_BINDING, "GL_READ_FRAMEBUFFER_BINDING", static_cast<GLint>(hostFbo)},
    };
    for (const Expect& e : scalars) compare(out, e.name, integer(e.pname), e.value);

    const Expect switches[] = {
        {GL_CULL_FACE, "GL_CULL_FACE", GL_FALSE},
        {GL_BLEND, "GL_BLEND", GL_FALSE},
        {GL_DEPTH_TEST, "GL_DEPTH_TEST", GL_FALSE},
        {GL_SCISSOR_TEST, "GL_SCISSOR_TEST", GL_FALSE},
    };
    for (const Expect& e : switches) compare(out, std::string(e.name) + " enabled", glIsEnabled(e.pname), e.value);

    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    compare(out, "GL_DEPTH_WRITEMASK", depthMask, GL_TRUE);
    // All four channels are fetched at once, since integer() would keep only red. A plugin that
    // masks alpha shows up as index 3.
    GLboolean colourMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    for (int c = 0; c < 4; ++c) compare(out, "GL_COLOR_WRITEMASK[" + std::to_string(c) + "]", colourMask[c], GL_TRUE);

    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    static const char* const kViewportNames[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) compare(out, std::string("GL_VIEWPORT ") + kViewportNames[i], vp[i], viewport[i]);

    const Expect targets[] = {
        {GL_TEXTURE_BINDING_1D, "GL_TEXTURE_BINDING_1D", 0},
        {GL_TEXTURE_BINDING_2D, "GL_TEXTURE_BINDING_2D", 0},
        {GL_TEXTURE_BINDING_3D, "GL_TEXTURE_BINDING_3D", 0},
        {GL_TEXTURE_BINDING_1D_ARRAY, "GL_TEXTURE_BINDING_1D_ARRAY", 0},
        {GL_TEXTURE_BINDING_2D_ARRAY, "GL_TEXTURE_BINDING_2D_ARRAY", 0},
        {GL_TEXTURE_BINDING_RECTANGLE, "GL_TEXTURE_BINDING_RECTANGLE", 0},
        {GL_TEXTURE_BINDING_CUBE_MAP, "GL_TEXTURE_BINDING_CUBE_MAP", 0},
        {GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, "GL_TEXTURE_BINDING_CUBE_MAP_ARRAY", 0},
        {GL_TEXTURE_BINDING_BUFFER, "GL_TEXTURE_BINDING_BUFFER", 0},
        {GL_TEXTURE_BINDING_2D_MULTISAMPLE, "GL_TEXTURE_BINDING_2D_MULTISAMPLE", 0},
        {GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, "GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY", 0},
    };
    // Saved before the loop moves the active unit. It may already be a wrong value left by the
    // plugin, and that same value is put back, because correcting it is the restore's job.
    const GLint activeUnit = integer(GL_ACTIVE_TEXTURE);
    const GLint units = integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    // Texture bindings belong to a unit and can be read only for the active one, so each unit is
    // selected in turn. With 11 targets, a context of 80 units costs 880 queries per check.
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        for (const Expect& t : targets) {
            const GLint bound = integer(t.pname);
            if (bound != 0) {
                // Texture 5 left on unit 2 gives "GL_TEXTURE_BINDING_2D on unit 2 is 5, expected
                // 0".
                out.push_back(std::string(t.name) + " on unit " + std::to_string(unit) + " is " +
                              std::to_string(bound) + ", expected 0");
            }
        }
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    // Queries of state this context lacks raise errors of their own; clear them (a few reads cover
    // every error flag a context keeps).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return out;
}

// Meant to run after the check: it overwrites the state the check reads and clears pending errors,
// so a later check would no longer see what the plugin left.
void restoreDefaultGlState(uint32_t hostFbo, const int32_t viewport[4]) {
    const GLenum targets[] = {GL_TEXTURE_1D,       GL_TEXTURE_2D,           GL_TEXTURE_3D,
                              GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY,     GL_TEXTURE_RECTANGLE,
                              GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER,
                              GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY};
    const GLint units = integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        for (GLenum target : targets) glBindTexture(target, 0);
    }
    // The loop ends with the last unit active, so unit 0 has to be selected again after it.
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    // The element array binding is part of the bound vertex array. Unbinding the vertex array
    // before the buffers keeps the loop below from removing the index buffer of a vertex array the
    // plugin still owns.
    glBindVertexArray(0);
    const GLenum buffers[] = {GL_ARRAY_BUFFER,      GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER,
                              GL_DRAW_INDIRECT_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER,
                              GL_TRANSFORM_FEEDBACK_BUFFER};
    for (GLenum target : buffers) glBindBuffer(target, 0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // The arguments run source then destination for RGB, then the same for alpha: ONE, ZERO
    // replaces the target with the source.
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    // GL_FRAMEBUFFER binds both the draw and the read target, which the check queries separately.
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Binding a target the context does not support raises an error that the next check would
    // report. The limit of 16 ends the loop even when glGetError keeps answering an error.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace fx::host
