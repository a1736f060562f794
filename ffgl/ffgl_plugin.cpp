#include "ffgl/ffgl_plugin.h"

#include <cstdio>

namespace fx {

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation)
    : supportTopLeft_(supportTopLeftTextureOrientation) {}

CFFGLPlugin::~CFFGLPlugin() = default;

FFResult CFFGLPlugin::initGL(const FFGLViewportStruct* viewport) {
    if (viewport) viewport_ = *viewport;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::deInitGL() { return FF_SUCCESS; }

char* threadDisplayText() {
    // Trivially destructible: nothing to run when a host thread ends, even after an unload.
    thread_local char text[kDisplayTextBytes] = {};
    return text;
}

const char* CFFGLPlugin::getParameterDisplay(uint32_t index) {
    char* text = threadDisplayText();
    std::snprintf(text, kDisplayTextBytes, "%f", static_cast<double>(getFloatParameter(index)));
    return text;
}

FFResult CFFGLPlugin::setFloatParameter(uint32_t, float) { return FF_FAIL; }
FFResult CFFGLPlugin::setTextParameter(uint32_t, const char*) { return FF_FAIL; }
float CFFGLPlugin::getFloatParameter(uint32_t) { return 0.0f; }
const char* CFFGLPlugin::getTextParameter(uint32_t) { return nullptr; }
FFResult CFFGLPlugin::processOpenGL(const ProcessOpenGLStruct*) { return FF_FAIL; }

FFResult CFFGLPlugin::setTime(double seconds) {
    hostTime_ = seconds;
    return FF_SUCCESS;
}

void CFFGLPlugin::setBeatInfo(float bpm, float barPhase) {
    bpm_ = bpm;
    barPhase_ = barPhase;
}

void CFFGLPlugin::setHostInfo(const char* name, const char* version) {
    hostName_ = name ? name : "";
    hostVersion_ = version ? version : "";
}

void CFFGLPlugin::setSampleRate(uint32_t rate) { sampleRate_ = rate; }

FFResult CFFGLPlugin::getInputStatus(uint32_t input) {
    return input < maxInputs() ? FF_INPUT_INUSE : FF_FAIL;
}

const char* CFFGLPlugin::getShortName() { return nullptr; }
FFResult CFFGLPlugin::connect() { return FF_SUCCESS; }
FFResult CFFGLPlugin::disconnect() { return FF_SUCCESS; }

FFResult CFFGLPlugin::resize(const FFGLViewportStruct* viewport) {
    if (!viewport) return FF_FAIL;
    viewport_ = *viewport;
    return FF_SUCCESS;
}

}  // namespace fx
