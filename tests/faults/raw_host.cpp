/*
 * Drives the plugin through its exported entry point on a headless GL context of its own. tryOpen
 * builds everything in order of dependency and stops at the first failure; the destructor then
 * takes down whatever was reached. Each frame rebinds the host's target, lets the plugin draw and
 * checks the GL state it leaves, while output and middleDifferences judge the picture. The
 * parameter, time and beat setters only read the library and instance set by tryOpen, so that must
 * have succeeded first.
 */
#include "tests/faults/raw_host.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <cstring>

#include "host/gl_state_check.h"
#include "host/input_texture.h"
#include "tests/support/test_env.h"

namespace fx::test {

namespace {

constexpr int kSize = RawHost::kSize;
constexpr int32_t kViewport[4] = {0, 0, kSize, kSize};

}  // namespace

bool RawHost::tryOpen(std::string* why) {
    std::string error;
    if (!context_.create(&error)) {
        *why = "no GL context: " + error;
        return false;
    }
    if (!lib.open((binaryDir() / "Beadrun.so").string(), &error)) {
        *why = error;
        return false;
    }
    report = host::queryGlobal(lib, true);
    if (!report.ok) {
        *why = report.error;
        return false;
    }
    if (!framebuffer_.create(kSize, kSize, why)) return false;
    input = host::makeTestCard(kSize, kSize);
    inputTex_ = host::makeInputTexture(input, 0, 0, false);
    inputInfo_ = FFGLTextureStruct{kSize, kSize, kSize, kSize, inputTex_};
    // The plugin is instantiated in the same default state that frame() later checks against.
    host::restoreDefaultGlState(framebuffer_.fbo(), kViewport);

    FFGLViewportStruct vp{0, 0, kSize, kSize};
    const FFMixed answer = lib.callPointer(FF_INSTANTIATE_GL, &vp);
    // On refusal the instance stays null, so the destructor skips FF_DEINSTANTIATE_GL but still
    // sends FF_DEINITIALISE.
    if (host::isNoValue(answer.PointerValue)) {
        *why = "FF_INSTANTIATE_GL refused";
        return false;
    }
    instance = answer.PointerValue;
    return true;
}

// The instance goes first, with the framebuffer bound, then the plugin as a whole; GL objects are
// deleted while the context member still exists.
RawHost::~RawHost() {
    if (instance) {
        restore();
        lib.callNumber(FF_DEINSTANTIATE_GL, 0, instance);
    }
    if (report.ok) lib.callNumber(FF_DEINITIALISE, 0);
    if (context_.valid()) {
        framebuffer_.release();
        glDeleteTextures(1, &inputTex_);
    }
}

uint32_t RawHost::setFloat(uint32_t index, float v) const {
    SetParameterStruct s{};
    s.ParameterNumber = index;
    // The float travels as its bit pattern, 0.5 as 0x3F000000, with no clamping, so NaN and
    // out-of-range values reach the plugin.
    s.NewParameterValue = mixedNumber(floatBits(v));
    return lib.callPointer(FF_SET_PARAMETER, &s, instance).UIntValue;
}

uint32_t RawHost::setText(uint32_t index, const char* text) const {
    SetParameterStruct s{};
    s.ParameterNumber = index;
    s.NewParameterValue.PointerValue = const_cast<char*>(text);
    return lib.callPointer(FF_SET_PARAMETER, &s, instance).UIntValue;
}

void RawHost::setTime(double t) const { lib.callPointer(FF_SET_TIME, &t, instance); }

void RawHost::setBeat(float bpm, float phase) const {
    const SetBeatinfoStruct b{bpm, phase};
    lib.callPointer(FF_SET_BEATINFO, &b, instance);
}

uint32_t RawHost::frame(std::vector<std::string>* differences) {
    // Leaves pending GL errors alone, so the plugin meets them.
    restore();
    FFGLTextureStruct* inputs[1] = {&inputInfo_};
    const ProcessOpenGLStruct process{1, inputs, framebuffer_.fbo()};
    const uint32_t result = lib.callPointer(FF_PROCESS_OPENGL, &process, instance).UIntValue;
    const std::vector<std::string> found = host::checkDefaultGlState(framebuffer_.fbo(), kViewport);
    if (differences) differences->insert(differences->end(), found.begin(), found.end());
    // Repaired even when the caller passes null, otherwise the next frame would report the same
    // difference again.
    if (!found.empty()) host::restoreDefaultGlState(framebuffer_.fbo(), kViewport);
    return result;
}

host::Image RawHost::output() const {
    host::Image out(kSize, kSize);
    std::vector<uint8_t> rows(out.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.fbo());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL returns the bottom row first: row 0 lands in image row 127.
    for (int y = 0; y < kSize; ++y) std::memcpy(out.pixel(0, kSize - 1 - y), &rows[size_t(y) * kSize * 4], size_t(kSize) * 4);
    return out;
}

void RawHost::restore() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.fbo());
    glViewport(0, 0, kSize, kSize);
}

int RawHost::middleDifferences() const {
    const host::Image out = output();
    int differing = 0;
    // Covers 32 to 95 on both axes, 4096 pixels.
    for (int y = kSize / 4; y < 3 * kSize / 4; ++y)
        for (int x = kSize / 4; x < 3 * kSize / 4; ++x)
            if (std::memcmp(out.pixel(x, y), input.pixel(x, y), 4) != 0) ++differing;
    return differing;
}

}  // namespace fx::test
