// GL initialisation, GL de-initialisation and the frame of the effect base: the frame record, the
// time and beat clock, the one-time build, the effect's render or the pass-through, and the fixed
// end-of-frame reset that leaves the host's default GL state.
#include <cmath>

#include "ffgl/gl_table.h"
#include "gl/gl_copy_pass.h"
#include "gl/gl_errors.h"
#include "gl/gl_fullscreen.h"
#include "gl/gl_loader.h"
#include "plugin/fx_clock.h"
#include "plugin/fx_plugin.h"

namespace fx {

namespace {

// Errors GL may still hold from the host or the previous frame; reading a few clears them without
// risking a stall on a context that keeps reporting.
constexpr int kErrorReads = 8;

// Time step, in seconds: frames further apart than kPauseSeconds are a pause (the effect restarts
// its transitions); otherwise the step is capped at kMaxStepSeconds so that a stutter never makes
// the animation jump.
constexpr double kPauseSeconds = 0.6;
constexpr double kMaxStepSeconds = 0.1;

// Host tempo outside (1, 1000) bpm is no tempo a show runs at: use the usual default instead.
constexpr float kDefaultBpm = 120.0f;
constexpr float kMinBpm = 1.0f;
constexpr float kMaxBpm = 1000.0f;

// Smallest change of the host's bar phase (0..1) taken as a new phase: below it, single-precision
// noise of an unchanged phase.
constexpr float kBarPhaseEpsilon = 1e-6f;
// A phase drop larger than half a bar is a wrap into the next bar, a smaller one a step back.
constexpr float kBarWrapDrop = 0.5f;
constexpr double kBeatsPerBar = 4.0;

// Texture units the effect may use; all of them are unbound at the end of every frame.
constexpr int kTextureUnits = 8;

}  // namespace

FFResult FxPlugin::initGL(const FFGLViewportStruct* /*viewport*/) {
    glReady_ = loadGL();
    built_ = false;
    effectReady_ = false;
    clock_.lastClock = 0.0;
    return FF_SUCCESS;
}

FFResult FxPlugin::deInitGL() {
    if (glReady_) {
        try {
            effectRelease();
        } catch (...) {
        }
        copyProgram_.release();
        deleteFullscreenVao(fullscreenVao_);
        drainGlErrors(kErrorReads);
    }
    built_ = false;
    effectReady_ = false;
    return FF_SUCCESS;
}

void FxPlugin::copyPass(const FxFrame& frame, float opacity) {
    const CopySource source{frame.inputTex, {frame.maxUV[0], frame.maxUV[1]}};
    ::fx::copyPass(source, copyProgram_, fullscreenVao_, opacity);
}

FFResult FxPlugin::processOpenGL(const ProcessOpenGLStruct* host) {
    if (!host) return FF_FAIL;

    FxFrame frame;
    if (host->numInputTextures >= 1 && host->inputTextures && host->inputTextures[0]) {
        const FFGLTextureStruct& input = *host->inputTextures[0];
        frame.inputTex = input.Handle;
        frame.texSize[0] = input.Width;
        frame.texSize[1] = input.Height;
        frame.maxUV[0] = input.HardwareWidth ? static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth) : 1.0f;
        frame.maxUV[1] =
            input.HardwareHeight ? static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight) : 1.0f;
    }
    if (frame.inputTex == 0) return FF_FAIL;
    if (!glReady_) return FF_FAIL;

    drainGlErrors(kErrorReads);
    frame.hostFbo = host->HostFBO;
    gl.getIntegerv(GL_VIEWPORT, frame.viewport);
    if (frame.viewport[2] < 1 || frame.viewport[3] < 1) {
        resetFrameState(frame);
        return FF_FAIL;
    }

    stepClock(frame);

    if (!built_) {
        built_ = true;
        createFullscreenVao(fullscreenVao_);
        bool copyBuilt = false;
        try {
            copyBuilt = buildProgram(copyProgram_, kCopyFragmentBody);
        } catch (...) {
            copyBuilt = false;
        }
        effectReady_ = false;
        if (copyBuilt && fullscreenVao_ != 0) {
            try {
                effectReady_ = effectBuild();
            } catch (...) {
                effectReady_ = false;
            }
        }
        if (!effectReady_) {
            try {
                effectRelease();
            } catch (...) {
            }
        }
        gl.bindFramebuffer(GL_FRAMEBUFFER, frame.hostFbo);
        gl.viewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
    }

    if (effectReady_) {
        bool threw = false;
        try {
            effectRender(frame);
        } catch (...) {
            threw = true;
        }
        gl.bindFramebuffer(GL_FRAMEBUFFER, frame.hostFbo);
        gl.viewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
        gl.disable(GL_SCISSOR_TEST);
        if (threw) passThrough(frame);
    } else {
        passThrough(frame);
    }

    resetFrameState(frame);
    return FF_SUCCESS;
}

void FxPlugin::stepClock(FxFrame& frame) {
    const double now = frameClockSeconds();
    double dt = 0.0;
    if (clock_.lastClock > 0.0) {
        const double h = now - clock_.lastClock;
        if (h > kPauseSeconds) {
            frame.timeReset = true;
            dt = kMaxStepSeconds;
        } else {
            frame.timeReset = false;
            dt = h < 0.0 ? 0.0 : (h > kMaxStepSeconds ? kMaxStepSeconds : h);
        }
    } else {
        frame.timeReset = true;
        dt = 0.0;
    }
    clock_.lastClock = now;
    frame.frameIndex = clock_.frameCount;
    clock_.frameCount += 1;
    clock_.time += dt;
    frame.time = clock_.time;
    frame.dt = static_cast<float>(dt);

    const float hostTempo = hostBpm();
    float bpm = kDefaultBpm;
    if (std::isfinite(hostTempo) && hostTempo > kMinBpm) bpm = hostTempo < kMaxBpm ? hostTempo : kDefaultBpm;
    frame.bpm = bpm;

    const float phase = hostBarPhase();
    if (std::isfinite(phase) && std::fabs(phase - clock_.lastBarPhase) > kBarPhaseEpsilon) {
        if (clock_.lastBarPhase - kBarWrapDrop > phase) clock_.bars += 1.0;
        clock_.hostBeatSeen = true;
        clock_.lastBarPhase = phase;
        clock_.beat = (static_cast<double>(phase) + clock_.bars) * kBeatsPerBar;
    } else if (!clock_.hostBeatSeen) {
        clock_.beat += static_cast<double>(bpm) * dt / 60.0;
    }
    frame.beat = clock_.beat;
}

void FxPlugin::passThrough(const FxFrame& frame) {
    gl.disable(GL_BLEND);
    // The copy needs its program and the empty vertex array; without either it could draw nothing
    // and would leave whatever the host framebuffer held, so it clears instead.
    if (frame.inputTex != 0 && copyProgram_.id != 0 && fullscreenVao_ != 0) {
        copyPass(frame, 1.0f);
    } else {
        gl.clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.clear(GL_COLOR_BUFFER_BIT);
    }
}

void FxPlugin::resetFrameState(const FxFrame& frame) {
    gl.useProgram(0);
    gl.bindVertexArray(0);
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    for (int unit = kTextureUnits - 1; unit >= 0; --unit) {
        gl.activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        gl.bindTexture(GL_TEXTURE_2D, 0);
    }
    gl.activeTexture(GL_TEXTURE0);
    gl.bindFramebuffer(GL_FRAMEBUFFER, frame.hostFbo);
    gl.viewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
    gl.disable(GL_BLEND);
    gl.blendEquation(GL_FUNC_ADD);
    gl.blendFunc(GL_ONE, GL_ZERO);
    gl.disable(GL_SCISSOR_TEST);
    gl.disable(GL_DEPTH_TEST);
    gl.disable(GL_CULL_FACE);
    gl.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    drainGlErrors(kErrorReads);
}

}  // namespace fx
