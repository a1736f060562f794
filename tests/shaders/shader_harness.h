#pragma once
// Test harness for the GLSL libraries: compiles stages on their own to read their info logs
// (GlProgram only keeps the log of a failure), and renders a fragment body into an RGBA32F target
// so that shader values can be read back exactly. Window px: origin bottom-left, pixel (x, y) has
// its centre at (x + 0.5, y + 0.5).
#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/gl_table.h"
#include "gl/gl_program.h"
#include "tests/support/gl_target.h"

namespace fx::test {

// "#version 410 core\n" + the common helper block + body: what buildProgram compiles.
std::string assembledFragment(const char* body);

struct StageLog {
    bool compiled = false;
    std::string log;  // the driver's info log, warnings included; "" when clean
};
StageLog compileAlone(GLenum type, const std::string& source);
// Info log of a linked program ("" when clean).
std::string programLog(uint32_t program);

struct Texel {
    float r, g, b, a;
};

// An RGBA32F target (tests/support RenderTarget) read back in one go after each pass.
class FloatTarget {
public:
    FloatTarget(int width, int height) : target_(width, height, GL_RGBA32F) {}
    bool valid() const { return target_.complete(); }
    int width() const { return target_.width(); }
    int height() const { return target_.height(); }
    // Binds the framebuffer with a viewport over the whole target and clears to (0, 0, 0, 0).
    void begin();
    // Reads the target back and unbinds the framebuffer.
    void end();
    Texel at(int x, int y) const;

private:
    RenderTarget target_;
    std::vector<float> pixels_;
};

// Draws the full-screen triangle with program (already current) into the bound target.
void drawFullscreenPass();

}  // namespace fx::test

