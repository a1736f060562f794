#pragma once
// Makes one kind of GL object creation fail, as a driver out of memory or a lost context would,
// by swapping one entry of the table (fx::gl) while alive: the first `skip` calls still succeed,
// every later one fails. The real entry comes back on destruction. One at a time.
#include "ffgl/gl_table.h"

namespace fx::test {

enum class GlCreateFault {
    kTextureNames,   // glGenTextures gives 0
    kBufferNames,    // glGenBuffers gives 0
    kVertexArrays,   // glGenVertexArrays gives 0
    kShaders,        // glCreateShader gives 0
    kPrograms,       // glCreateProgram gives 0
    kTextureImages,  // glTexImage2D reports GL_INVALID_VALUE (the real call with a bad size)
};

const char* faultName(GlCreateFault fault);

class GlCreateFaultScope {
public:
    GlCreateFaultScope(GlCreateFault fault, int skip);
    ~GlCreateFaultScope();
    GlCreateFaultScope(const GlCreateFaultScope&) = delete;
    GlCreateFaultScope& operator=(const GlCreateFaultScope&) = delete;

    // Calls that were made to fail so far.
    int failed() const;

private:
    bool owner_ = false;
};

}  // namespace fx::test
