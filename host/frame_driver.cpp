/*
 * Plays the part of an FFGL host: loads a plugin, makes an instance in a headless GL context,
 * feeds it input, time, beat and parameters, and reads back what it drew. The order is load,
 * instantiate, setInput, then any number of frames. Parameter setters only queue values; the next
 * frame sends them just before it draws. Checked plugin calls are followed by a comparison of the
 * GL state with the host's defaults, and differences are collected under the name of the call.
 */
#include "host/frame_driver.h"

#include <charconv>
#include <cstring>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include "host/gl_state_check.h"
#include "host/host_framebuffer.h"
#include "host/input_texture.h"

namespace fx::host {

// The host's own GL objects: its framebuffer with an RGBA8 colour texture, and the input texture.
struct FrameDriver::Target {
    int width = 0;
    int height = 0;
    HostFramebuffer framebuffer;
    GLuint input = 0;
    FFGLTextureStruct inputInfo{};

    // Deletes a GL name, so the context must be current when a Target is destroyed.
    ~Target() {
        if (input) glDeleteTextures(1, &input);
    }
};

namespace {

bool isTextParam(uint32_t type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

// Rows top first (image) to bottom first (GL), or back.
std::vector<uint8_t> flipRows(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> out(rgba.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // Row y goes to height - 1 - y: with 3 rows, row 0 lands in row 2 and row 1 stays.
        // Flipping twice gives the first image back, so one function serves both directions.
        std::memcpy(&out[static_cast<size_t>(height - 1 - y) * row], &rgba[static_cast<size_t>(y) * row], row);
    }
    return out;
}

}  // namespace

FrameDriver::FrameDriver() = default;

// Teardown runs backwards through the setup: the instance, the plugin's global state, the host's
// GL objects while their context is current, the context, and last the library that the first two
// steps call into.
FrameDriver::~FrameDriver() {
    if (instance_) deinstantiate();
    if (initialised_) deinitialise();
    if (context_) context_->makeCurrent();
    target_.reset();
    context_.reset();
    plugin_.close();
}

bool FrameDriver::load(const std::string& pluginPath, bool askRanges, std::string* error) {
    if (!plugin_.open(pluginPath, error)) return false;
    report_ = queryGlobal(plugin_, askRanges);
    // Recorded before the report is judged, so a plugin that initialised but failed a later query
    // is still deinitialised.
    initialised_ = report_.initialiseResult == FF_SUCCESS;
    if (!report_.ok) {
        if (error) *error = report_.error.empty() ? "the plugin did not initialise" : report_.error;
        return false;
    }
    return true;
}

bool FrameDriver::instantiate(int width, int height, std::string* error) {
    if (!plugin_.isOpen()) {
        if (error) *error = "no plugin loaded";
        return false;
    }
    if (width < 1 || height < 1) {
        if (error) *error = "the size must be at least 1x1";
        return false;
    }
    // The context is made once and reused by later calls; only the target is rebuilt for the new
    // size. A new target has no input texture, so setInput must be called again before a frame.
    if (!context_) {
        auto context = std::make_unique<EglContext>();
        if (!context->create(error)) return false;
        context_ = std::move(context);
    }
    context_->makeCurrent();
    target_ = std::make_unique<Target>();
    target_->width = width;
    target_->height = height;
    if (!target_->framebuffer.create(width, height, error)) {
        target_.reset();
        return false;
    }
    // The plugin is called with the host's framebuffer and viewport bound, the state that check()
    // compares against afterwards.
    bindHostTarget();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    const FFMixed answer = plugin_.callPointer(FF_INSTANTIATE_GL, &viewport);
    check("FF_INSTANTIATE_GL");
    if (isNoValue(answer.PointerValue)) {
        if (error) *error = "FF_INSTANTIATE_GL failed";
        return false;
    }
    instance_ = answer.PointerValue;
    // The record of sent values belongs to one instance. Kept, it would make sendPending skip
    // values the new instance has never received.
    sentValues_.clear();
    return true;
}

// Queues the value under the parameter's index; set twice before a frame, only the last value is
// sent. Unknown names and text parameters are refused.
bool FrameDriver::setValue(const std::string& name, float value) {
    const int index = report_.indexOf(name);
    if (index < 0 || isTextParam(report_.params[static_cast<size_t>(index)].type)) return false;
    pendingValues_[static_cast<uint32_t>(index)] = value;
    return true;
}

bool FrameDriver::setText(const std::string& name, const std::string& text) {
    const int index = report_.indexOf(name);
    if (index < 0 || !isTextParam(report_.params[static_cast<size_t>(index)].type)) return false;
    pendingTexts_[static_cast<uint32_t>(index)] = text;
    return true;
}

bool FrameDriver::setFromText(const std::string& assignment, std::string* error) {
    // Only the first = splits, so a text value may contain more of them: Title=a=b sets Title to
    // a=b.
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        if (error) *error = "\"" + assignment + "\" is not Name=value";
        return false;
    }
    const std::string name = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    const int index = report_.indexOf(name);
    if (index < 0) {
        if (error) *error = "no parameter named \"" + name + "\"";
        return false;
    }
    const HostParamReport& param = report_.params[static_cast<size_t>(index)];
    if (isTextParam(param.type)) return setText(name, value);
    // Element names are tried before numbers, so an option whose name is itself a number, say 2,
    // gives that element's value rather than 2.
    for (const HostParamReport::Element& element : param.elements) {
        if (element.name == value) return setValue(name, element.value);
    }
    float number = 0.0f;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, number);
    // The whole text must be consumed: 0.5x parses as 0.5 but stops at the x and is refused.
    if (value.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
        std::string options;
        for (const HostParamReport::Element& element : param.elements) options += (options.empty() ? "" : ", ") + element.name;
        if (error) {
            *error = "\"" + value + "\" is not a number" + (options.empty() ? "" : " or one of: " + options) +
                     " (parameter \"" + name + "\")";
        }
        return false;
    }
    return setValue(name, number);
}

bool FrameDriver::setInput(const Image& image, int hardwareWidth, int hardwareHeight) {
    if (!target_ || image.empty()) return false;
    // The hardware size is that of the texture, which may be larger than the image in it, for
    // instance 128x64 around 100x50. A size of 0 or less means the image's own; a smaller one is
    // refused before the old input is deleted.
    const int hw = hardwareWidth > 0 ? hardwareWidth : image.width;
    const int hh = hardwareHeight > 0 ? hardwareHeight : image.height;
    if (hw < image.width || hh < image.height) return false;
    if (target_->input) glDeleteTextures(1, &target_->input);
    target_->input = makeInputTexture(image, hw, hh, true);
    target_->inputInfo = FFGLTextureStruct{static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                                           static_cast<uint32_t>(hw), static_cast<uint32_t>(hh), target_->input};
    return true;
}

uint32_t FrameDriver::sendPending() {
    uint32_t result = FF_SUCCESS;
    for (const auto& [index, value] : pendingValues_) {
        const auto sent = sentValues_.find(index);
        // Values are compared by their bits, so 0.0 after -0.0 is sent again, while a repeated NaN
        // counts as unchanged.
        if (sent != sentValues_.end() && floatBits(sent->second) == floatBits(value)) continue;
        SetParameterStruct set{};
        set.ParameterNumber = index;
        set.NewParameterValue = mixedNumber(floatBits(value));
        if (plugin_.callPointer(FF_SET_PARAMETER, &set, instance_).UIntValue != FF_SUCCESS) result = FF_FAIL;
        check("FF_SET_PARAMETER " + report_.params[index].name);
        sentValues_[index] = value;
    }
    for (const auto& [index, text] : pendingTexts_) {
        SetParameterStruct set{};
        set.ParameterNumber = index;
        // The pointer leads into pendingTexts_, which is cleared below, so the host keeps the text
        // alive only for the length of the call. Unlike numbers, texts are sent each time they are
        // set, even unchanged.
        set.NewParameterValue.PointerValue = const_cast<char*>(text.c_str());
        if (plugin_.callPointer(FF_SET_PARAMETER, &set, instance_).UIntValue != FF_SUCCESS) result = FF_FAIL;
        check("FF_SET_PARAMETER " + report_.params[index].name);
    }
    pendingValues_.clear();
    pendingTexts_.clear();
    return result;
}

// Time, beat and queued parameters go out before the draw call, so the frame is drawn with them.
// Without an instance, a target and an input texture nothing is sent, and queued values wait.
uint32_t FrameDriver::frame(double seconds, float bpm, float barPhase) {
    if (!instance_ || !target_ || !target_->input) return FF_FAIL;
    context_->makeCurrent();
    bindHostTarget();
    const double time = seconds;
    plugin_.callPointer(FF_SET_TIME, &time, instance_);
    check("FF_SET_TIME");
    const SetBeatinfoStruct beat{bpm, barPhase};
    plugin_.callPointer(FF_SET_BEATINFO, &beat, instance_);
    check("FF_SET_BEATINFO");
    sendPending();
    FFGLTextureStruct* inputs[1] = {&target_->inputInfo};
    const ProcessOpenGLStruct process{1, inputs, target_->framebuffer.fbo()};
    const uint32_t result = plugin_.callPointer(FF_PROCESS_OPENGL, &process, instance_).UIntValue;
    // Counted before the check, so the first frame is reported as #1.
    ++frames_;
    check("FF_PROCESS_OPENGL #" + std::to_string(frames_));
    return result;
}

Image FrameDriver::readOutput() const {
    if (!target_) return Image();
    Image out(target_->width, target_->height);
    std::vector<uint8_t> rows(out.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->framebuffer.fbo());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL returns the bottom row first, while an Image starts at the top.
    out.rgba = flipRows(rows, out.width, out.height);
    return out;
}

uint32_t FrameDriver::deinstantiate() {
    if (!instance_) return FF_FAIL;
    context_->makeCurrent();
    bindHostTarget();
    const uint32_t result = plugin_.callNumber(FF_DEINSTANTIATE_GL, 0, instance_).UIntValue;
    // Forgotten whatever the plugin answered, so a second call, or the destructor, does not
    // release the same instance twice.
    instance_ = nullptr;
    check("FF_DEINSTANTIATE_GL");
    return result;
}

uint32_t FrameDriver::deinitialise() {
    if (!initialised_) return FF_FAIL;
    initialised_ = false;
    const uint32_t result = plugin_.callNumber(FF_DEINITIALISE, 0).UIntValue;
    // The state check makes GL calls and needs the host's framebuffer; a plugin that was only
    // loaded has neither context nor target.
    if (target_) check("FF_DEINITIALISE");
    return result;
}

void FrameDriver::bindHostTarget() const {
    if (!target_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target_->framebuffer.fbo());
    glViewport(0, 0, target_->width, target_->height);
}

void FrameDriver::check(const std::string& call) {
    if (!checkState_ || !target_) return;
    const int32_t viewport[4] = {0, 0, target_->width, target_->height};
    const std::vector<std::string> found = checkDefaultGlState(target_->framebuffer.fbo(), viewport);
    for (const std::string& difference : found) differences_.push_back(call + ": " + difference);
    // Putting the defaults back keeps one call's leftover state from being reported again under
    // the calls after it.
    if (!found.empty()) restoreDefaultGlState(target_->framebuffer.fbo(), viewport);
}

}  // namespace fx::host
