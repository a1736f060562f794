/*
 * Makes one kind of GL object creation fail on demand. While a GlCreateFaultScope is installed, a
 * single entry of fx::gl points to a replacement here, which asks failThisCall() whether to
 * forward to realTable or to fail the way GL would. The saved table and the counters are
 * file-wide, since the replacements are plain functions, so one scope works at a time.
 */
#include "tests/support/gl_create_fault.h"

namespace fx::test {

namespace {

GlTable realTable;
bool installed = false;
int skipCalls = 0;
int calls = 0;
int failedCalls = 0;

bool failThisCall() {
    // The first skipCalls calls pass and all later ones fail: with a skip of 2, calls 0 and 1 go
    // through, and the third and those after it fail.
    if (calls++ < skipCalls) return false;
    ++failedCalls;
    return true;
}

void KHRONOS_APIENTRY genTextures(GLsizei n, GLuint* names) {
    if (!failThisCall()) return realTable.genTextures(n, names);
    // glGen* returns no status, and 0 is never a name it hands out, so zeros are how the caller
    // can tell.
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}
void KHRONOS_APIENTRY genBuffers(GLsizei n, GLuint* names) {
    if (!failThisCall()) return realTable.genBuffers(n, names);
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}
void KHRONOS_APIENTRY genVertexArrays(GLsizei n, GLuint* names) {
    if (!failThisCall()) return realTable.genVertexArrays(n, names);
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}
// GL itself returns 0 when it cannot create a shader or program.
GLuint KHRONOS_APIENTRY createShader(GLenum type) { return failThisCall() ? 0 : realTable.createShader(type); }
GLuint KHRONOS_APIENTRY createProgram() { return failThisCall() ? 0 : realTable.createProgram(); }
void KHRONOS_APIENTRY texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                 GLint border, GLenum format, GLenum type, const void* pixels) {
    // A negative width is GL_INVALID_VALUE on every driver: the error is GL's own.
    if (failThisCall()) width = -1;
    realTable.texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

}  // namespace

const char* faultName(GlCreateFault fault) {
    switch (fault) {
        case GlCreateFault::kTextureNames: return "texture names";
        case GlCreateFault::kBufferNames: return "buffer names";
        case GlCreateFault::kVertexArrays: return "vertex arrays";
        case GlCreateFault::kShaders: return "shaders";
        case GlCreateFault::kPrograms: return "programs";
        case GlCreateFault::kTextureImages: return "texture images";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new fault lacks a case.
    return "?";
}

GlCreateFaultScope::GlCreateFaultScope(GlCreateFault fault, int skip) {
    // A scope opened inside another changes nothing: its fault and skip are ignored, and its
    // destructor leaves the outer one in place.
    if (installed) return;
    installed = owner_ = true;
    // Must come before the switch, or the replacement would be saved as the real entry and call
    // itself.
    realTable = gl;
    skipCalls = skip;
    calls = failedCalls = 0;
    switch (fault) {
        case GlCreateFault::kTextureNames: gl.genTextures = &genTextures; break;
        case GlCreateFault::kBufferNames: gl.genBuffers = &genBuffers; break;
        case GlCreateFault::kVertexArrays: gl.genVertexArrays = &genVertexArrays; break;
        case GlCreateFault::kShaders: gl.createShader = &createShader; break;
        case GlCreateFault::kPrograms: gl.createProgram = &createProgram; break;
        case GlCreateFault::kTextureImages: gl.texImage2D = &texImage2D; break;
    }
}

GlCreateFaultScope::~GlCreateFaultScope() {
    if (!owner_) return;
    // Puts back the whole table, so changes made to other entries during the scope are undone too;
    // anything else that swaps entries has to nest inside or outside it.
    gl = realTable;
    installed = false;
}

// Reads the file-wide count, which restarts at 0 when the next scope installs.
int GlCreateFaultScope::failed() const { return failedCalls; }

}  // namespace fx::test
