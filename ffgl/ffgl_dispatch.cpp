// The plugMain dispatcher: one switch over the function codes. Global queries are answered from a
// parameter-information instance made on first use; instance codes accept only ids this
// dispatcher handed out. Every answer clears the whole returned union first, every struct
// pointer is checked, and no exception leaves.
//
// Sections: process-wide state; answer helpers; prototype and instance lookup; instantiate and
// deinstantiate; dispatch (global codes, then instance codes); the exported entry points and
// registration.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "ffgl/ffgl_exports.h"
#include "ffgl/ffgl_plugin.h"
#include "ffgl/ffgl_registration.h"
#include "ffgl/once_result.h"

namespace fx {
namespace {

// An instance handed to the host, with the calls that are inside it now. Host threads may call
// an instance while another de-instantiates it; each call holds the instance (calls > 0) and
// de-instantiation waits until no call holds it, so no call runs on freed memory.
struct LiveInstance {
    CFFGLPlugin* plugin = nullptr;
    int calls = 0;
    bool leaving = false;  // being de-instantiated: no new call may take it
};

struct Dispatcher {
    std::mutex lock;  // guards the prototype, the instance list and the call count
    std::condition_variable released;  // a call let go of an instance that is leaving
    // FF_DEINITIALISE frees the prototype that every parameter call reads and stops what the
    // instances share, so it runs alone: it waits for the calls inside to end, and calls that
    // arrive meanwhile wait for it (a host may still have a UI thread asking while it unloads).
    std::condition_variable quiet;  // callsInside fell to 0, or a de-initialisation ended
    int callsInside = 0;            // plugMain calls running now, FF_DEINITIALISE excepted
    bool deinitialising = false;
    bool registered = false;
    PluginRegistration reg{};
    std::unique_ptr<CFFGLPlugin> prototype;
    std::vector<LiveInstance> instances;
    OnceResult glLoaded;
    std::atomic<bool> rangeMode{false};
    std::atomic<PFNLog> logCallback{nullptr};
};

Dispatcher& dispatcher() {
    static Dispatcher d;
    return d;
}

// The pointer-shaped failure the standard uses where a pointer answer is expected.
FFMixed failPointer() { return mixedPointer(reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL))); }

FFMixed fail() { return mixedNumber(FF_FAIL); }

CFFGLPlugin* makeInstance(const PluginRegistration& reg) {
    if (!reg.factory) return nullptr;
    CFFGLPlugin* instance = nullptr;
    if (reg.factory(&instance) != FF_SUCCESS) {
        delete instance;
        return nullptr;
    }
    return instance;
}

// The parameter-information instance, made on first use.
CFFGLPlugin* prototype() {
    Dispatcher& d = dispatcher();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.registered) return nullptr;
    if (!d.prototype) d.prototype.reset(makeInstance(d.reg));
    return d.prototype.get();
}

// Under d.lock.
LiveInstance* liveInstance(Dispatcher& d, FFInstanceID id) {
    for (LiveInstance& l : d.instances)
        if (l.plugin == static_cast<CFFGLPlugin*>(id)) return &l;
    return nullptr;
}

// Holds the instance of `id` for the length of one call; get() is null for an id this dispatcher
// did not hand out or that is being de-instantiated.
class HeldInstance {
public:
    explicit HeldInstance(FFInstanceID id) {
        if (!id) return;
        Dispatcher& d = dispatcher();
        std::lock_guard<std::mutex> guard(d.lock);
        LiveInstance* l = liveInstance(d, id);
        if (!l || l->leaving) return;
        ++l->calls;
        plugin_ = l->plugin;
    }
    ~HeldInstance() {
        if (!plugin_) return;
        Dispatcher& d = dispatcher();
        std::lock_guard<std::mutex> guard(d.lock);
        LiveInstance* l = liveInstance(d, plugin_);
        if (l && --l->calls == 0 && l->leaving) d.released.notify_all();
    }
    HeldInstance(const HeldInstance&) = delete;
    HeldInstance& operator=(const HeldInstance&) = delete;
    CFFGLPlugin* get() const { return plugin_; }

private:
    CFFGLPlugin* plugin_ = nullptr;
};

bool isTextType(uint32_t type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

FFResult copyString(const std::string& s, GetStringStruct* out) {
    if (!out || !out->stringBuffer.address || out->stringBuffer.maxToWrite == 0) return FF_FAIL;
    const size_t n = std::min<size_t>(s.size(), out->stringBuffer.maxToWrite);
    std::memcpy(out->stringBuffer.address, s.data(), n);
    // A terminator only where it fits inside the bytes the host allowed.
    if (n < out->stringBuffer.maxToWrite) out->stringBuffer.address[n] = '\0';
    return FF_SUCCESS;
}

FFMixed instantiate(const FFGLViewportStruct* viewport) {
    Dispatcher& d = dispatcher();
    if (!viewport) return failPointer();
    CFFGLPlugin* proto = prototype();
    if (!proto) return failPointer();
    std::unique_ptr<CFFGLPlugin> instance(makeInstance(d.reg));
    if (!instance) return failPointer();
    for (uint32_t i = 0; i < proto->numParams(); ++i) {
        const CFFGLPluginManager::ParamInfo* p = proto->param(i);
        if (!p) continue;
        FFResult r = isTextType(p->type) ? instance->setTextParameter(i, p->defaultText.c_str())
                                         : instance->setFloatParameter(i, p->defaultValue);
        if (r == FF_FAIL) return failPointer();
    }
    if (!d.glLoaded.get([&] { return d.reg.glLoader && d.reg.glLoader(); })) return failPointer();
    if (instance->initGL(viewport) != FF_SUCCESS) {
        instance->deInitGL();
        return failPointer();
    }
    std::lock_guard<std::mutex> guard(d.lock);
    d.instances.push_back(LiveInstance{instance.get()});
    return mixedPointer(instance.release());
}

FFMixed deinstantiate(FFInstanceID id) {
    Dispatcher& d = dispatcher();
    CFFGLPlugin* instance = nullptr;
    {
        std::unique_lock<std::mutex> guard(d.lock);
        LiveInstance* l = id ? liveInstance(d, id) : nullptr;
        if (!l || l->leaving) return fail();
        // No new call takes it from here; the calls inside it finish first (parameter calls are
        // short, a frame ends on its own).
        l->leaving = true;
        d.released.wait(guard, [&] { return liveInstance(d, id)->calls == 0; });
        instance = static_cast<CFFGLPlugin*>(id);
        d.instances.erase(d.instances.begin() + (liveInstance(d, id) - d.instances.data()));
    }
    std::unique_ptr<CFFGLPlugin> owned(instance);
    if (owned->connected() && owned->disconnect() == FF_SUCCESS) owned->setConnected(false);
    owned->deInitGL();
    return mixedNumber(FF_SUCCESS);
}

FFMixed dispatch(uint32_t code, FFMixed input, FFInstanceID id) {
    Dispatcher& d = dispatcher();
    switch (code) {
    case FF_GET_INFO:
        return d.registered ? mixedPointer(&d.reg.info) : mixedPointer(nullptr);
    case FF_GET_EXTENDED_INFO:
        return d.registered ? mixedPointer(&d.reg.extendedInfo) : mixedPointer(nullptr);
    case FF_INITIALISE_V2: {
        if (!d.registered) return fail();
        if (d.reg.initialise && d.reg.initialise() != FF_SUCCESS) return fail();
        return mixedNumber(prototype() ? FF_SUCCESS : FF_FAIL);
    }
    case FF_DEINITIALISE: {
        if (!d.registered) return fail();
        std::unique_ptr<CFFGLPlugin> proto;
        {
            std::lock_guard<std::mutex> guard(d.lock);
            proto = std::move(d.prototype);
        }
        proto.reset();
        if (d.reg.deinitialise && d.reg.deinitialise() != FF_SUCCESS) return fail();
        return mixedNumber(FF_SUCCESS);
    }
    case FF_GET_NUM_PARAMETERS: {
        CFFGLPlugin* p = prototype();
        return p ? mixedNumber(p->numParams()) : fail();
    }
    case FF_GET_PARAMETER_NAME: {
        CFFGLPlugin* p = prototype();
        auto* info = p ? p->param(input.UIntValue) : nullptr;
        return mixedPointer(info ? info->name.c_str() : nullptr);
    }
    case FF_GET_PARAMETER_DEFAULT: {
        CFFGLPlugin* p = prototype();
        auto* info = p ? p->param(input.UIntValue) : nullptr;
        if (!info) return fail();
        if (isTextType(info->type)) return mixedPointer(info->defaultText.c_str());
        return mixedNumber(floatBits(info->defaultValue));
    }
    case FF_GET_PARAMETER_TYPE: {
        CFFGLPlugin* p = prototype();
        auto* info = p ? p->param(input.UIntValue) : nullptr;
        return info ? mixedNumber(info->type) : fail();
    }
    case FF_GET_PARAMETER_USAGE: {
        CFFGLPlugin* p = prototype();
        auto* info = p ? p->param(input.UIntValue) : nullptr;
        return info ? mixedNumber(info->usage) : fail();
    }
    case FF_GET_PLUGIN_CAPS: {
        CFFGLPlugin* p = prototype();
        if (!p) return fail();
        switch (input.UIntValue) {
        // Frames reach a plugin of this layer only through FF_PROCESS_OPENGL, but FFGL 2 retired
        // this code and every FFGL 2 plugin answers false to it: a host that still asks reads the
        // answer as FFGL 2 plugins give it, so this one gives the same.
        case FF_CAP_PROCESS_OPENGL: return mixedNumber(FF_FALSE);
        case FF_CAP_SET_TIME: return mixedNumber(p->timeSupported() ? FF_TRUE : FF_FALSE);
        case FF_CAP_MINIMUM_INPUT_FRAMES: return mixedNumber(p->minInputs());
        case FF_CAP_MAXIMUM_INPUT_FRAMES: return mixedNumber(p->maxInputs());
        case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION: return mixedNumber(p->supportsTopLeft() ? FF_TRUE : FF_FALSE);
        default: return mixedNumber(FF_FALSE);
        }
    }
    case FF_GET_PLUGIN_SHORT_NAME: {
        CFFGLPlugin* p = prototype();
        return mixedPointer(p ? p->getShortName() : nullptr);
    }
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
        const HeldInstance held(id);
        CFFGLPlugin* p = id ? held.get() : prototype();
        auto* info = p ? p->param(input.UIntValue) : nullptr;
        if (!info) return fail();
        if (info->type == FF_TYPE_OPTION || info->type == FF_TYPE_BUFFER)
            return mixedNumber(static_cast<uint32_t>(info->elements.size()));
        if (info->type == FF_TYPE_BOOLEAN || info->type == FF_TYPE_FILE) return mixedNumber(0);
        return mixedNumber(1);
    }
    case FF_GET_PARAMETER_ELEMENT_NAME: {
        auto* q = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
        const HeldInstance held(id);
        CFFGLPlugin* p = q ? (id ? held.get() : prototype()) : nullptr;
        auto* info = p ? p->param(q->ParameterNumber) : nullptr;
        if (!info || q->ElementNumber >= info->elements.size()) return mixedPointer(nullptr);
        return mixedPointer(info->elements[q->ElementNumber].name.c_str());
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
        auto* q = static_cast<const GetParameterElementValueStruct*>(input.PointerValue);
        const HeldInstance held(id);
        CFFGLPlugin* p = q ? (id ? held.get() : prototype()) : nullptr;
        auto* info = p ? p->param(q->ParameterNumber) : nullptr;
        if (!info || q->ElementNumber >= info->elements.size()) return fail();
        return mixedNumber(floatBits(info->elements[q->ElementNumber].value));
    }
    case FF_GET_NUM_ELEMENT_SEPARATORS:
        return mixedNumber(0);
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
        return fail();  // no parameter has separators
    case FF_GET_RANGE: {
        auto* q = static_cast<GetRangeStruct*>(input.PointerValue);
        if (!q) return fail();
        d.rangeMode.store(true);
        CFFGLPlugin* p = prototype();
        auto* info = p ? p->param(q->parameterNumber) : nullptr;
        q->range = info ? info->range : RangeStruct{0.0f, 1.0f};
        return mixedNumber(info ? FF_SUCCESS : FF_FAIL);
    }
    case FF_GET_THUMBNAIL: {
        auto* q = static_cast<GetThumbnailStruct*>(input.PointerValue);
        if (!q) return fail();
        q->width = 0;  // no thumbnail: the host renders one by running the plugin
        q->height = 0;
        return fail();
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: {
        CFFGLPlugin* p = prototype();
        auto* info = p ? p->param(input.UIntValue) : nullptr;
        if (!info || info->type != FF_TYPE_FILE) return mixedNumber(0);
        return mixedNumber(static_cast<uint32_t>(info->fileExtensions.size()));
    }
    case FF_GET_FILE_PARAMETER_EXTENSION: {
        auto* q = static_cast<const GetFileParameterExtensionStruct*>(input.PointerValue);
        CFFGLPlugin* p = q ? prototype() : nullptr;
        auto* info = p ? p->param(q->ParameterNumber) : nullptr;
        if (!info || info->type != FF_TYPE_FILE || q->ExtensionNumber >= info->fileExtensions.size())
            return mixedPointer(nullptr);
        return mixedPointer(info->fileExtensions[q->ExtensionNumber].c_str());
    }
    case FF_GET_PARAMETER_VISIBILITY: {
        const HeldInstance held(id);
        CFFGLPlugin* p = id ? held.get() : prototype();
        auto* info = p ? p->param(input.UIntValue) : nullptr;
        return info ? mixedNumber(info->visible ? 1 : 0) : fail();
    }
    case FF_GET_PARAM_GROUP: {
        auto* q = static_cast<GetStringStruct*>(input.PointerValue);
        CFFGLPlugin* p = q ? prototype() : nullptr;
        auto* info = p ? p->param(q->parameterNumber) : nullptr;
        return info ? mixedNumber(copyString(info->group, q)) : fail();
    }
    case FF_GET_PARAM_DISPLAY_NAME: {
        auto* q = static_cast<GetStringStruct*>(input.PointerValue);
        const HeldInstance held(id);
        CFFGLPlugin* p = q ? held.get() : nullptr;
        auto* info = p ? p->param(q->parameterNumber) : nullptr;
        return info ? mixedNumber(copyString(info->displayName, q)) : fail();
    }
    case FF_INSTANTIATE_GL:
        return instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case FF_DEINSTANTIATE_GL:
        return deinstantiate(id);
    default:
        break;
    }

    // Instance codes from here on; the instance is held until the answer is made.
    const HeldInstance held(id);
    CFFGLPlugin* inst = held.get();
    switch (code) {
    case FF_GET_PARAMETER_DISPLAY: {
        CFFGLPlugin* p = inst ? prototype() : nullptr;
        if (!p || !p->param(input.UIntValue)) return failPointer();
        const char* text = inst->getParameterDisplay(input.UIntValue);
        return text ? mixedPointer(text) : failPointer();
    }
    case FF_SET_PARAMETER: {
        auto* q = static_cast<const SetParameterStruct*>(input.PointerValue);
        CFFGLPlugin* p = (inst && q) ? prototype() : nullptr;
        auto* info = p ? p->param(q->ParameterNumber) : nullptr;
        if (!info) return fail();
        if (isTextType(info->type))
            return mixedNumber(inst->setTextParameter(
                q->ParameterNumber, static_cast<const char*>(q->NewParameterValue.PointerValue)));
        return mixedNumber(inst->setFloatParameter(q->ParameterNumber, bitsFloat(q->NewParameterValue.UIntValue)));
    }
    case FF_GET_PARAMETER: {
        CFFGLPlugin* p = inst ? prototype() : nullptr;
        auto* info = p ? p->param(input.UIntValue) : nullptr;
        if (!info) return fail();
        if (isTextType(info->type)) {
            const char* text = inst->getTextParameter(input.UIntValue);
            return text ? mixedPointer(text) : failPointer();
        }
        return mixedNumber(floatBits(inst->getFloatParameter(input.UIntValue)));
    }
    case FF_GET_INPUT_STATUS:
        return inst ? mixedNumber(inst->getInputStatus(input.UIntValue)) : fail();
    case FF_PROCESS_OPENGL: {
        auto* q = static_cast<const ProcessOpenGLStruct*>(input.PointerValue);
        if (!inst || !q) return fail();
        if (!inst->connected() && inst->connect() == FF_SUCCESS) inst->setConnected(true);
        return mixedNumber(inst->processOpenGL(q));
    }
    case FF_SET_TIME: {
        auto* t = static_cast<const double*>(input.PointerValue);
        return (inst && t) ? mixedNumber(inst->setTime(*t)) : fail();
    }
    case FF_CONNECT: {
        if (!inst) return fail();
        FFResult r = inst->connect();
        if (r == FF_SUCCESS) inst->setConnected(true);
        return mixedNumber(r);
    }
    case FF_DISCONNECT: {
        if (!inst) return fail();
        FFResult r = inst->disconnect();
        if (r == FF_SUCCESS) inst->setConnected(false);
        return mixedNumber(r);
    }
    case FF_RESIZE:
        return inst ? mixedNumber(inst->resize(static_cast<const FFGLViewportStruct*>(input.PointerValue))) : fail();
    case FF_SET_PARAMETER_ELEMENT_VALUE: {
        auto* q = static_cast<const SetParameterElementValueStruct*>(input.PointerValue);
        auto* info = (inst && q) ? inst->param(q->ParameterNumber) : nullptr;
        if (!info || info->type != FF_TYPE_BUFFER || q->ElementNumber >= info->elements.size()) return fail();
        info->elements[q->ElementNumber].value = bitsFloat(q->NewParameterValue.UIntValue);
        return mixedNumber(FF_SUCCESS);
    }
    case FF_SET_BEATINFO: {
        auto* q = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        if (!inst || !q) return fail();
        inst->setBeatInfo(q->bpm, q->barPhase);
        return mixedNumber(FF_SUCCESS);
    }
    case FF_SET_HOSTINFO: {
        auto* q = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        if (!inst || !q) return fail();
        inst->setHostInfo(q->name, q->version);
        return mixedNumber(FF_SUCCESS);
    }
    case FF_SET_SAMPLERATE:
        if (!inst) return fail();
        inst->setSampleRate(input.UIntValue);
        return mixedNumber(FF_SUCCESS);
    case FF_GET_PARAMETER_EVENTS: {
        auto* q = static_cast<GetParamEventsStruct*>(input.PointerValue);
        if (!inst || !q) return fail();
        q->numEvents = inst->takeParamEvents(q->events, q->numEvents);
        return mixedNumber(FF_SUCCESS);
    }
    case FF_ENABLE_PLUGIN_CAP:
        if (!inst || input.UIntValue != FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION || !inst->supportsTopLeft())
            return fail();
        inst->setTopLeft(true);
        return mixedNumber(FF_SUCCESS);
    default:
        // Retired 1.x codes (1, 3, 11, 12, 14), unassigned and unknown codes.
        return fail();
    }
}

// One plugMain call, counted while it runs; FF_DEINITIALISE waits until it is the only one.
class CallScope {
public:
    explicit CallScope(bool alone) : alone_(alone) {
        Dispatcher& d = dispatcher();
        std::unique_lock<std::mutex> guard(d.lock);
        d.quiet.wait(guard, [&] { return !d.deinitialising; });
        if (alone_) {
            d.deinitialising = true;
            d.quiet.wait(guard, [&] { return d.callsInside == 0; });
        } else {
            ++d.callsInside;
        }
    }
    ~CallScope() {
        Dispatcher& d = dispatcher();
        std::lock_guard<std::mutex> guard(d.lock);
        if (alone_) {
            d.deinitialising = false;
            d.quiet.notify_all();
        } else if (--d.callsInside == 0) {
            d.quiet.notify_all();
        }
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    bool alone_;
};

}  // namespace

FFMixed ffglDispatch(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID) {
    try {
        const CallScope scope(functionCode == FF_DEINITIALISE);
        return dispatch(functionCode, inputValue, instanceID);
    } catch (...) {
        // Codes whose answer is a pointer get the pointer-shaped failure.
        if (functionCode == FF_INSTANTIATE_GL || functionCode == FF_GET_PARAMETER_DISPLAY) return failPointer();
        if (functionCode == FF_GET_PARAMETER_NAME || functionCode == FF_GET_PARAMETER_ELEMENT_NAME ||
            functionCode == FF_GET_FILE_PARAMETER_EXTENSION || functionCode == FF_GET_PLUGIN_SHORT_NAME ||
            functionCode == FF_GET_INFO || functionCode == FF_GET_EXTENDED_INFO)
            return mixedPointer(nullptr);
        return fail();
    }
}

void ffglSetLogCallback(PFNLog callback) { dispatcher().logCallback.store(callback); }

PFNLog hostLogCallback() { return dispatcher().logCallback.load(); }

bool hostRangeMode() { return dispatcher().rangeMode.load(); }

void registerPlugin(const PluginRegistration& registration) {
    Dispatcher& d = dispatcher();
    std::lock_guard<std::mutex> guard(d.lock);
    d.reg = registration;
    d.registered = true;
}

PluginInfoStruct makePluginInfo(uint32_t apiMajor, uint32_t apiMinor, const char* uniqueId,
                                const char* name, uint32_t type) {
    PluginInfoStruct info{};
    info.APIMajorVersion = apiMajor;
    info.APIMinorVersion = apiMinor;
    for (size_t i = 0; uniqueId && i < sizeof info.PluginUniqueID && uniqueId[i]; ++i)
        info.PluginUniqueID[i] = uniqueId[i];
    for (size_t i = 0; name && i < sizeof info.PluginName && name[i]; ++i) info.PluginName[i] = name[i];
    info.PluginType = type;
    return info;
}

}  // namespace fx
