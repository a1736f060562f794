#pragma once
// Base class of every plugin instance. Its virtual operations are the ones the dispatcher reaches;
// their order is fixed (slot numbers below) because effect classes rely on it:
//   0, 1 destructor          7 getFloatParameter      13 setSampleRate
//   2 initGL                 8 getTextParameter       14 getInputStatus
//   3 deInitGL               9 processOpenGL          15 getShortName
//   4 getParameterDisplay   10 setTime                16 connect, 17 disconnect
//   5 setFloatParameter     11 setBeatInfo            18 resize
//   6 setTextParameter      12 setHostInfo
// A derived effect class appends its own operations after slot 18.
//
// Construction runs at scan time without a GL context: it registers parameters only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ffgl/ffgl_abi.h"
#include "ffgl/ffgl_plugin_manager.h"

namespace fx {

// The buffer a display answer (FF_GET_PARAMETER_DISPLAY) is written into: one per host thread.
// A host may use the answer until the same thread calls again, while other threads ask about the
// same instance at the same time; one buffer per instance would be rewritten under their feet.
inline constexpr size_t kDisplayTextBytes = 32;
char* threadDisplayText();

class CFFGLPlugin : public CFFGLPluginManager {
public:
    // supportTopLeftTextureOrientation: the answer to capability 16 and whether FF_ENABLE_PLUGIN_CAP
    // may switch this instance to top-left texture coordinates.
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation);
    virtual ~CFFGLPlugin();

    virtual FFResult initGL(const FFGLViewportStruct* viewport);                 // 2
    virtual FFResult deInitGL();                                                 // 3
    virtual const char* getParameterDisplay(uint32_t index);                     // 4
    virtual FFResult setFloatParameter(uint32_t index, float value);             // 5
    virtual FFResult setTextParameter(uint32_t index, const char* value);        // 6
    virtual float getFloatParameter(uint32_t index);                             // 7
    virtual const char* getTextParameter(uint32_t index);                        // 8
    virtual FFResult processOpenGL(const ProcessOpenGLStruct* frame);            // 9
    virtual FFResult setTime(double seconds);                                    // 10
    virtual void setBeatInfo(float bpm, float barPhase);                         // 11
    virtual void setHostInfo(const char* name, const char* version);             // 12
    virtual void setSampleRate(uint32_t rate);                                   // 13
    virtual FFResult getInputStatus(uint32_t input);                             // 14
    virtual const char* getShortName();                                          // 15
    virtual FFResult connect();                                                  // 16
    virtual FFResult disconnect();                                               // 17
    virtual FFResult resize(const FFGLViewportStruct* viewport);                 // 18

    // ---- state kept by the base for the dispatcher and derived classes ----
    bool supportsTopLeft() const { return supportTopLeft_; }
    bool topLeft() const { return topLeft_; }
    void setTopLeft(bool on) { topLeft_ = on; }
    bool connected() const { return connected_; }
    void setConnected(bool on) { connected_ = on; }
    double hostTime() const { return hostTime_; }
    float hostBpm() const { return bpm_; }
    float hostBarPhase() const { return barPhase_; }
    const FFGLViewportStruct& viewport() const { return viewport_; }

private:
    bool supportTopLeft_;
    bool topLeft_ = false;
    bool connected_ = false;
    double hostTime_ = 0.0;  // starts at 0 so a frame before any FF_SET_TIME reads a defined time
    float bpm_ = 120.0f;
    float barPhase_ = 0.0f;
    uint32_t sampleRate_ = 0;
    std::string hostName_;
    std::string hostVersion_;
    FFGLViewportStruct viewport_{0, 0, 0, 0};
};

}  // namespace fx
