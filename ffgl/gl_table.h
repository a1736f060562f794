#pragma once
// The one table of OpenGL entry points. Every GL call of the plugin goes through `fx::gl`, so the
// plugin links no GL library and works with whatever context the host made current: the table is
// filled once per process from a procedure-lookup function (opengl32.dll + wglGetProcAddress on
// Windows, libOpenGL.so.0, else libGL.so.1, on Linux, the OpenGL framework on macOS).
//
// Types and enums come from the Khronos core-profile header; only entry points of GL 3.3 core are
// listed, since that is the oldest context the plugin accepts. Adding an entry point is one line in
// FX_GL_FUNCTIONS.
#include <GL/glcorearb.h>

// X(member, GL name without the "gl" prefix, upper-case name used by the PFNGL...PROC type)
#define FX_GL_FUNCTIONS(X)                                                   \
    /* state and queries */                                                  \
    X(getError, GetError, GETERROR)                                          \
    X(getString, GetString, GETSTRING)                                       \
    X(getStringi, GetStringi, GETSTRINGI)                                    \
    X(getIntegerv, GetIntegerv, GETINTEGERV)                                 \
    X(getIntegeri_v, GetIntegeri_v, GETINTEGERI_V)                           \
    X(getFloatv, GetFloatv, GETFLOATV)                                       \
    X(getBooleanv, GetBooleanv, GETBOOLEANV)                                 \
    X(isEnabled, IsEnabled, ISENABLED)                                       \
    X(enable, Enable, ENABLE)                                                \
    X(disable, Disable, DISABLE)                                             \
    X(viewport, Viewport, VIEWPORT)                                          \
    X(scissor, Scissor, SCISSOR)                                             \
    X(colorMask, ColorMask, COLORMASK)                                       \
    X(depthMask, DepthMask, DEPTHMASK)                                       \
    X(depthFunc, DepthFunc, DEPTHFUNC)                                       \
    X(cullFace, CullFace, CULLFACE)                                          \
    X(frontFace, FrontFace, FRONTFACE)                                       \
    X(polygonMode, PolygonMode, POLYGONMODE)                                 \
    X(blendFunc, BlendFunc, BLENDFUNC)                                       \
    X(blendFuncSeparate, BlendFuncSeparate, BLENDFUNCSEPARATE)               \
    X(blendEquation, BlendEquation, BLENDEQUATION)                           \
    X(blendEquationSeparate, BlendEquationSeparate, BLENDEQUATIONSEPARATE)   \
    X(blendColor, BlendColor, BLENDCOLOR)                                    \
    X(pixelStorei, PixelStorei, PIXELSTOREI)                                 \
    X(clearColor, ClearColor, CLEARCOLOR)                                    \
    X(clear, Clear, CLEAR)                                                   \
    X(finish, Finish, FINISH)                                                \
    X(flush, Flush, FLUSH)                                                   \
    X(readPixels, ReadPixels, READPIXELS)                                    \
    X(readBuffer, ReadBuffer, READBUFFER)                                    \
    X(drawBuffers, DrawBuffers, DRAWBUFFERS)                                 \
    /* textures */                                                           \
    X(genTextures, GenTextures, GENTEXTURES)                                 \
    X(deleteTextures, DeleteTextures, DELETETEXTURES)                        \
    X(isTexture, IsTexture, ISTEXTURE)                                       \
    X(activeTexture, ActiveTexture, ACTIVETEXTURE)                           \
    X(bindTexture, BindTexture, BINDTEXTURE)                                 \
    X(texParameteri, TexParameteri, TEXPARAMETERI)                           \
    X(texParameterf, TexParameterf, TEXPARAMETERF)                           \
    X(texImage2D, TexImage2D, TEXIMAGE2D)                                    \
    X(texSubImage2D, TexSubImage2D, TEXSUBIMAGE2D)                           \
    X(getTexImage, GetTexImage, GETTEXIMAGE)                                 \
    X(getTexLevelParameteriv, GetTexLevelParameteriv, GETTEXLEVELPARAMETERIV) \
    X(getTexParameteriv, GetTexParameteriv, GETTEXPARAMETERIV)               \
    /* buffers and vertex arrays */                                          \
    X(genBuffers, GenBuffers, GENBUFFERS)                                    \
    X(deleteBuffers, DeleteBuffers, DELETEBUFFERS)                           \
    X(isBuffer, IsBuffer, ISBUFFER)                                          \
    X(bindBuffer, BindBuffer, BINDBUFFER)                                    \
    X(bufferData, BufferData, BUFFERDATA)                                    \
    X(bufferSubData, BufferSubData, BUFFERSUBDATA)                           \
    X(getBufferSubData, GetBufferSubData, GETBUFFERSUBDATA)                  \
    X(getBufferParameteriv, GetBufferParameteriv, GETBUFFERPARAMETERIV)      \
    X(genVertexArrays, GenVertexArrays, GENVERTEXARRAYS)                     \
    X(deleteVertexArrays, DeleteVertexArrays, DELETEVERTEXARRAYS)            \
    X(isVertexArray, IsVertexArray, ISVERTEXARRAY)                           \
    X(bindVertexArray, BindVertexArray, BINDVERTEXARRAY)                     \
    X(enableVertexAttribArray, EnableVertexAttribArray, ENABLEVERTEXATTRIBARRAY)    \
    X(disableVertexAttribArray, DisableVertexAttribArray, DISABLEVERTEXATTRIBARRAY) \
    X(vertexAttribPointer, VertexAttribPointer, VERTEXATTRIBPOINTER)         \
    X(vertexAttribDivisor, VertexAttribDivisor, VERTEXATTRIBDIVISOR)         \
    X(getVertexAttribiv, GetVertexAttribiv, GETVERTEXATTRIBIV)               \
    /* drawing */                                                            \
    X(drawArrays, DrawArrays, DRAWARRAYS)                                    \
    X(drawArraysInstanced, DrawArraysInstanced, DRAWARRAYSINSTANCED)         \
    X(drawElements, DrawElements, DRAWELEMENTS)                              \
    /* framebuffers */                                                       \
    X(genFramebuffers, GenFramebuffers, GENFRAMEBUFFERS)                     \
    X(deleteFramebuffers, DeleteFramebuffers, DELETEFRAMEBUFFERS)            \
    X(bindFramebuffer, BindFramebuffer, BINDFRAMEBUFFER)                     \
    X(framebufferTexture2D, FramebufferTexture2D, FRAMEBUFFERTEXTURE2D)      \
    X(checkFramebufferStatus, CheckFramebufferStatus, CHECKFRAMEBUFFERSTATUS) \
    X(blitFramebuffer, BlitFramebuffer, BLITFRAMEBUFFER)                     \
    /* shaders and programs */                                               \
    X(createShader, CreateShader, CREATESHADER)                              \
    X(deleteShader, DeleteShader, DELETESHADER)                              \
    X(isShader, IsShader, ISSHADER)                                          \
    X(shaderSource, ShaderSource, SHADERSOURCE)                              \
    X(compileShader, CompileShader, COMPILESHADER)                           \
    X(getShaderiv, GetShaderiv, GETSHADERIV)                                 \
    X(getShaderInfoLog, GetShaderInfoLog, GETSHADERINFOLOG)                  \
    X(createProgram, CreateProgram, CREATEPROGRAM)                           \
    X(deleteProgram, DeleteProgram, DELETEPROGRAM)                           \
    X(isProgram, IsProgram, ISPROGRAM)                                       \
    X(attachShader, AttachShader, ATTACHSHADER)                              \
    X(detachShader, DetachShader, DETACHSHADER)                              \
    X(linkProgram, LinkProgram, LINKPROGRAM)                                 \
    X(getProgramiv, GetProgramiv, GETPROGRAMIV)                              \
    X(getProgramInfoLog, GetProgramInfoLog, GETPROGRAMINFOLOG)               \
    X(bindAttribLocation, BindAttribLocation, BINDATTRIBLOCATION)            \
    X(bindFragDataLocation, BindFragDataLocation, BINDFRAGDATALOCATION)      \
    X(useProgram, UseProgram, USEPROGRAM)                                    \
    X(getUniformLocation, GetUniformLocation, GETUNIFORMLOCATION)            \
    X(uniform1i, Uniform1i, UNIFORM1I)                                       \
    X(uniform2i, Uniform2i, UNIFORM2I)                                       \
    X(uniform1f, Uniform1f, UNIFORM1F)                                       \
    X(uniform2f, Uniform2f, UNIFORM2F)                                       \
    X(uniform3f, Uniform3f, UNIFORM3F)                                       \
    X(uniform4f, Uniform4f, UNIFORM4F)                                       \
    X(uniform1iv, Uniform1iv, UNIFORM1IV)                                    \
    X(uniform1fv, Uniform1fv, UNIFORM1FV)                                    \
    X(uniform2fv, Uniform2fv, UNIFORM2FV)                                    \
    X(uniform3fv, Uniform3fv, UNIFORM3FV)                                    \
    X(uniform4fv, Uniform4fv, UNIFORM4FV)                                    \
    X(uniformMatrix3fv, UniformMatrix3fv, UNIFORMMATRIX3FV)                  \
    X(uniformMatrix4fv, UniformMatrix4fv, UNIFORMMATRIX4FV)

namespace fx {

// A procedure lookup: the address of a GL entry point by its full name ("glCreateShader"), or null.
using GlProcLookup = void* (*)(const char* name);

struct GlTable {
#define FX_GL_MEMBER(member, name, upper) PFNGL##upper##PROC member = nullptr;
    FX_GL_FUNCTIONS(FX_GL_MEMBER)
#undef FX_GL_MEMBER
    // Optional, outside the list above: glMaxShaderCompilerThreadsKHR (or its ARB twin, the same
    // entry point and tokens), set by the GL loader only when the context lists
    // GL_KHR_parallel_shader_compile or GL_ARB_parallel_shader_compile. GL libraries export the
    // name whatever the driver offers, so the address alone proves nothing. Null: programs are
    // built on the calling thread as GL 3.3 builds them.
    PFNGLMAXSHADERCOMPILERTHREADSKHRPROC maxShaderCompilerThreads = nullptr;
};

// The process's entry points. Written only by loadGlTable, on the host's GL thread.
extern GlTable gl;

// Fills `gl` from lookup, entry by entry (a missing entry point stays null; the optional entry is
// left null for the GL loader). Answers true when every
// entry was found; false (with the table cleared) when lookup is null or any entry is missing, so
// that no caller can ever reach a null entry through a table that reported success.
bool loadGlTable(GlProcLookup lookup);

// Number of entries in the table, and the GL name ("glCreateShader") of entry i, for tools and tests.
int glTableSize();
const char* glTableName(int index);

}  // namespace fx
