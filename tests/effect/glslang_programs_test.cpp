// Every program the plugin assembles, checked by a second GLSL front end: glslang (Debian package
// glslang-tools), the Khronos reference compiler, which holds to the GLSL 4.10 core rules where
// drivers may be lenient. The sources are captured at the GL table while the effect builds and
// draws frames, so each stage is checked exactly as it was handed to glShaderSource, and each
// program's stages are linked together.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect/beadrun.h"
#include "effect/beadrun_params.h"
#include "ffgl/gl_table.h"
#include "gl/gl_common_glsl.h"
#include "gl/gl_copy_pass.h"
#include "gl/gl_fullscreen.h"
#include "gl/gl_texture.h"
#include "shaders/band_vertex_glsl.h"
#include "shaders/border_fragment.h"
#include "slices/preset_store.h"
#include "tests/support/preset_store_probe.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_target.h"
#include "tests/support/test_env.h"
#include "tests/support/beadrun_probe.h"

namespace fx {
namespace {

struct Stage {
    GLenum type = 0;
    std::string source;
};

struct Program {
    std::vector<Stage> stages;  // in attachment order
};

// What the capturing entry points saw; the real entries are called through `real`.
GlTable real;
std::map<GLuint, Stage> shaders;
std::map<GLuint, std::vector<GLuint>> attached;
std::vector<Program> linked;

GLuint KHRONOS_APIENTRY captureCreateShader(GLenum type) {
    const GLuint id = real.createShader(type);
    shaders[id] = Stage{type, {}};
    return id;
}

void KHRONOS_APIENTRY captureShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                          const GLint* lengths) {
    std::string text;
    for (GLsizei i = 0; i < count; ++i) {
        if (!strings[i]) continue;
        if (lengths && lengths[i] >= 0) text.append(strings[i], size_t(lengths[i]));
        else text.append(strings[i]);
    }
    shaders[shader].source = text;
    real.shaderSource(shader, count, strings, lengths);
}

void KHRONOS_APIENTRY captureAttachShader(GLuint program, GLuint shader) {
    attached[program].push_back(shader);
    real.attachShader(program, shader);
}

void KHRONOS_APIENTRY captureLinkProgram(GLuint program) {
    Program p;
    for (GLuint s : attached[program]) p.stages.push_back(shaders[s]);
    linked.push_back(p);
    real.linkProgram(program);
}

// The glslangValidator the build found, else one on PATH; empty when there is none.
std::string glslangValidator() {
    std::error_code ec;
    if (std::filesystem::is_regular_file(BEADRUN_GLSLANG_VALIDATOR, ec)) return BEADRUN_GLSLANG_VALIDATOR;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(at, end - at)) / "glslangValidator";
        if (end > at && std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
        at = end + 1;
    }
    return {};
}

struct Verdict {
    bool ok = false;
    std::string log;
};

// glslangValidator -l on the program's stages, each written to its own file whose extension names
// the stage; the #version line of each source sets the language version and profile.
Verdict validate(const std::string& validator, const Program& p) {
    test::TempDir dir;
    std::string cmd = "'" + validator + "' -l";
    for (size_t i = 0; i < p.stages.size(); ++i) {
        const char* ext = p.stages[i].type == GL_VERTEX_SHADER ? ".vert" : ".frag";
        const auto file = dir.write("stage" + std::to_string(i) + ext, p.stages[i].source);
        cmd += " '" + file.string() + "'";
    }
    cmd += " 2>&1";
    Verdict v;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        v.log = "could not run " + cmd;
        return v;
    }
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) v.log.append(buf.data(), n);
    v.ok = pclose(pipe) == 0;
    return v;
}

class GlslangPrograms : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        validator = glslangValidator();
        if (validator.empty()) {
            if (test::ciMode()) FAIL() << "glslangValidator missing (Debian package glslang-tools)";
            GTEST_SKIP() << "glslangValidator missing (Debian package glslang-tools)";
        }
    }
    std::string validator;
};

TEST_F(GlslangPrograms, EveryProgramThePluginBuildsPassesAsGlsl410Core) {
    // The preset store's discovery must see an empty Documents folder, not the machine's.
    test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    constexpr int kW = 160, kH = 90;
    std::vector<float> pixels(4 * kW * kH, 0.5f);
    GlTexture input;
    ASSERT_TRUE(input.create(kW, kH, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, pixels.data(), GL_RGBA, GL_FLOAT));
    test::RenderTarget target(kW, kH, GL_RGBA32F);
    FFGLTextureStruct texture{kW, kH, kW, kH, input.id};
    FFGLTextureStruct* texturePtr = &texture;
    ProcessOpenGLStruct host{1, &texturePtr, target.fbo()};

    shaders.clear();
    attached.clear();
    linked.clear();
    {
        struct Capture {
            Capture() {
                real = gl;
                gl.createShader = &captureCreateShader;
                gl.shaderSource = &captureShaderSource;
                gl.attachShader = &captureAttachShader;
                gl.linkProgram = &captureLinkProgram;
            }
            ~Capture() { gl = real; }
        } capture;
        // Every style, palette and source mode, so that a program built for any of them is seen.
        auto effect = std::make_unique<Beadrun>();
        FFGLViewportStruct vp{0, 0, kW, kH};
        ASSERT_EQ(effect->initGL(&vp), FF_SUCCESS);
        // Each look gets its own program at once, so that the one built for every style, palette,
        // animation and glow on or off is seen too.
        BeadrunProbe::programs(*effect).setSettleFrames(1);
        for (int style = 0; style < 64; ++style) {
            effect->setValue(kRowBorder, float(style));
            effect->setValue(kRowColour, float(style % 12));
            effect->setValue(kRowAnimation, float(style % 8));
            effect->setValue(kRowGlow, style % 2 ? 1.5f : 0.0f);
            effect->setValue(kRowFrameOnly, float(style % 2));
            // A grid or the full frame: with "Advanced Output" a fresh instance passes its input
            // through until the preset store has tried its file, and that frame builds no program.
            effect->setValue(kRowSlices, float(1 + style % 2));
            target.bind();
            EXPECT_EQ(effect->processOpenGL(&host), FF_SUCCESS);
        }
        EXPECT_TRUE(effect->effectReady());
        effect->deInitGL();
    }
    input.release();
    fx::PresetStoreProbe::reset(PresetStore::instance(), std::chrono::milliseconds(3000));

    // The copy pass and the border are among them, each a vertex and a fragment stage.
    const std::string version = "#version 410 core\n";
    const std::string copyFragment = version + kCommonGlsl + kCopyFragmentBody;
    const std::string borderFragment = version + kCommonGlsl + borderFragmentBody();
    bool sawCopy = false, sawBorder = false;
    for (const Program& p : linked) {
        if (p.stages.size() != 2) continue;
        sawCopy |= p.stages[0].source == kFullscreenVertexShader && p.stages[1].source == copyFragment;
        sawBorder |= p.stages[0].source == kBandVertexGlsl && p.stages[1].source == borderFragment;
    }
    EXPECT_TRUE(sawCopy) << linked.size() << " programs linked";
    EXPECT_TRUE(sawBorder) << linked.size() << " programs linked";
    // Besides those two, a program specialised for each of the 64 looks.
    EXPECT_GE(linked.size(), 2u + 64u);
    for (size_t i = 0; i < linked.size(); ++i) {
        const Program& p = linked[i];
        ASSERT_EQ(p.stages.size(), 2u) << "program " << i;
        for (const Stage& s : p.stages) {
            EXPECT_EQ(s.source.rfind("#version 410 core\n", 0), 0u) << "program " << i << ":\n" << s.source;
        }
        const Verdict v = validate(validator, p);
        EXPECT_TRUE(v.ok) << "program " << i << ":\n" << v.log;
    }
}

TEST_F(GlslangPrograms, TheCheckRejectsWhatGlsl410CoreForbids) {
    const std::string vs =
        "#version 410 core\nout vec2 vUV;\nvoid main() { vUV = vec2(0.0); gl_Position = vec4(0.0); }\n";
    struct Case {
        const char* what;
        const char* fragment;
        bool ok;
    } cases[] = {
        {"a clean pair", "#version 410 core\nin vec2 vUV;\nout vec4 o;\nvoid main() { o = vec4(vUV, 0.0, 1.0); }\n", true},
        {"a constructor short of components",
         "#version 410 core\nin vec2 vUV;\nout vec4 o;\nvoid main() { o = vec4(vUV.x, 0.0, 1.0); }\n", false},
        {"an input the vertex stage does not write",
         "#version 410 core\nin vec3 vUV;\nout vec4 o;\nvoid main() { o = vec4(vUV, 1.0); }\n", false},
        {"a GLSL 4.20 binding qualifier",
         "#version 410 core\nlayout(binding = 0) uniform sampler2D t;\nin vec2 vUV;\nout vec4 o;\n"
         "void main() { o = texture(t, vUV); }\n", false},
    };
    for (const Case& c : cases) {
        const Program p{{{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, c.fragment}}};
        const Verdict v = validate(validator, p);
        EXPECT_EQ(v.ok, c.ok) << c.what << ":\n" << v.log;
    }
}

}  // namespace
}  // namespace fx
