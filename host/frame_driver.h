#pragma once
// The instance half of fxhost: drives a loaded plugin like a VJ host on its own headless GL
// context. With the context current it instantiates with a viewport, then per frame sends the time,
// the beat information and the changed parameter values and calls FF_PROCESS_OPENGL with an RGBA8
// input texture (optionally larger than its image) and its own framebuffer bound; it reads the
// output back and finally de-instantiates and de-initialises. After every call it can compare the
// GL state with the default state a plugin must leave and keeps each difference as a text.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/egl_context.h"
#include "host/global_query.h"
#include "host/image.h"
#include "host/plugin_library.h"

namespace fx::host {

class FrameDriver {
public:
    FrameDriver();
    ~FrameDriver();  // de-instantiates, de-initialises and unloads whatever is still open
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    // Loads the file and runs the global sequence (askRanges false: a pre-2.1 host exchanging 0..1).
    bool load(const std::string& pluginPath, bool askRanges, std::string* error);
    const GlobalReport& report() const { return report_; }

    // Creates the GL context (once), the host framebuffer of width x height and an instance.
    bool instantiate(int width, int height, std::string* error);
    bool instantiated() const { return instance_ != nullptr; }

    // Queues a parameter value, sent with FF_SET_PARAMETER before the next frame when it differs from
    // the last value sent. Values are floats in the plugin's exchange units; texts go to text and
    // file parameters. False for an unknown name or a wrong kind.
    bool setValue(const std::string& name, float value);
    bool setText(const std::string& name, const std::string& text);
    // "Name=value": a number, an option's element name, or the text of a text or file parameter.
    bool setFromText(const std::string& assignment, std::string* error);

    // The input: an image (rows top first), placed at the bottom-left of a texture of the given
    // hardware size (0: the image's size); the rest of the texture is filled with opaque magenta.
    bool setInput(const Image& image, int hardwareWidth = 0, int hardwareHeight = 0);

    // One frame: FF_SET_TIME, FF_SET_BEATINFO, queued parameters, FF_PROCESS_OPENGL. Answers the
    // result of FF_PROCESS_OPENGL (FF_FAIL when there is no instance or input).
    uint32_t frame(double seconds, float bpm, float barPhase);
    // The host framebuffer, rows top first.
    Image readOutput() const;

    uint32_t deinstantiate();
    uint32_t deinitialise();

    // State checking after every call (on by default) and what it found, each prefixed with the
    // call ("FF_PROCESS_OPENGL #12: GL_BLEND enabled is 1, expected 0").
    void setCheckState(bool on) { checkState_ = on; }
    const std::vector<std::string>& stateDifferences() const { return differences_; }
    int framesProcessed() const { return frames_; }

private:
    struct Target;
    void bindHostTarget() const;
    void check(const std::string& call);
    uint32_t sendPending();

    PluginLibrary plugin_;
    GlobalReport report_;
    bool initialised_ = false;
    std::unique_ptr<EglContext> context_;
    std::unique_ptr<Target> target_;
    void* instance_ = nullptr;
    std::map<uint32_t, float> pendingValues_;
    std::map<uint32_t, std::string> pendingTexts_;
    std::map<uint32_t, float> sentValues_;
    bool checkState_ = true;
    std::vector<std::string> differences_;
    int frames_ = 0;
};

}  // namespace fx::host
