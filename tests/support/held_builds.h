#pragma once
// A driver that builds programs slowly, on the real context: while installed, every program made
// after hold() reports GL_COMPLETION_STATUS false until release(), as a driver still compiling on
// its own threads reports it; everything else goes to the real driver. It also notes every
// query that would wait for such a build (compile or link status, info logs, of the held program
// or its shaders) while the build is held, and the last program bound with glUseProgram. Llvmpipe
// finishes every build inside glLinkProgram, so without this no test could see a pending build.
// One at a time; it swaps entries of the plugin's table (fx::gl) and puts them back.
#include <set>

#include "ffgl/gl_table.h"

namespace fx::test {

class HeldBuilds {
public:
    HeldBuilds() {
        saved_ = gl;
        s() = State{};
        s().real = saved_;
        gl.createShader = &createShader;
        gl.createProgram = &createProgram;
        gl.getProgramiv = &getProgramiv;
        gl.getShaderiv = &getShaderiv;
        gl.getProgramInfoLog = &getProgramInfoLog;
        gl.getShaderInfoLog = &getShaderInfoLog;
        gl.useProgram = &useProgram;
    }
    ~HeldBuilds() { gl = saved_; }
    HeldBuilds(const HeldBuilds&) = delete;
    HeldBuilds& operator=(const HeldBuilds&) = delete;

    // Programs and shaders made from now on report incomplete until release().
    void hold() { s().holding = true; }
    void release() {
        s().holding = false;
        s().heldPrograms.clear();
        s().heldShaders.clear();
    }
    // Queries that would have waited for a held build.
    int waitingQueries() const { return s().waitingQueries; }
    // GL_COMPLETION_STATUS queries answered, held or not.
    int completionQueries() const { return s().completionQueries; }
    // The last non-zero program bound.
    GLuint lastProgramUsed() const { return s().lastUsed; }

private:
    struct State {
        GlTable real;
        bool holding = false;
        std::set<GLuint> heldPrograms, heldShaders;
        int waitingQueries = 0;
        int completionQueries = 0;
        GLuint lastUsed = 0;
    };
    static State& s() {
        static State state;
        return state;
    }

    static GLuint KHRONOS_APIENTRY createShader(GLenum type) {
        const GLuint name = s().real.createShader(type);
        if (s().holding) s().heldShaders.insert(name);
        return name;
    }
    static GLuint KHRONOS_APIENTRY createProgram() {
        const GLuint name = s().real.createProgram();
        if (s().holding) s().heldPrograms.insert(name);
        return name;
    }
    static void KHRONOS_APIENTRY getProgramiv(GLuint program, GLenum name, GLint* value) {
        const bool held = s().heldPrograms.count(program) != 0;
        if (name == GL_COMPLETION_STATUS_KHR) {
            ++s().completionQueries;
            if (held) {
                *value = GL_FALSE;
                return;
            }
        } else if (held) {
            ++s().waitingQueries;
        }
        s().real.getProgramiv(program, name, value);
    }
    static void KHRONOS_APIENTRY getShaderiv(GLuint shader, GLenum name, GLint* value) {
        const bool held = s().heldShaders.count(shader) != 0;
        if (name == GL_COMPLETION_STATUS_KHR && held) {
            *value = GL_FALSE;
            return;
        }
        if (held) ++s().waitingQueries;
        s().real.getShaderiv(shader, name, value);
    }
    static void KHRONOS_APIENTRY getProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, GLchar* log) {
        if (s().heldPrograms.count(program) != 0) ++s().waitingQueries;
        s().real.getProgramInfoLog(program, size, length, log);
    }
    static void KHRONOS_APIENTRY getShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* log) {
        if (s().heldShaders.count(shader) != 0) ++s().waitingQueries;
        s().real.getShaderInfoLog(shader, size, length, log);
    }
    static void KHRONOS_APIENTRY useProgram(GLuint program) {
        if (program != 0) s().lastUsed = program;
        s().real.useProgram(program);
    }

    GlTable saved_;
};

}  // namespace fx::test
