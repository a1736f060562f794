// plugMain driven by arbitrary call sequences, with the real Beadrun factory and parameter table
// behind the real dispatcher, as a careless host would drive it: any code, any order, instance ids
// that are missing, stale or made up, structures of any content (their pointers are always
// valid, as the host promises). No GL context exists, so every frame fails before touching GL;
// what must hold is that nothing crashes, leaks or reads outside what the host handed over, and
// that the answers keep their shapes (terminated texts, short display texts, finite values).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/beadrun.h"
#include "ffgl/ffgl_exports.h"
#include "ffgl/ffgl_registration.h"
#include "fuzz/fuzz_check.h"

FX_FFGL_DEFINE_EXPORTS()

namespace fx {
namespace {

// The loader is asked once per process; answering true lets instances be made, so that the
// instance codes are reached. The effect base then finds no context and refuses every frame.
bool loaderWithoutContext() { return true; }

void registerOnce() {
    static const bool done = [] {
        PluginRegistration reg{};
        reg.info = makePluginInfo(2, 1, "zmBR", "Zem FX Beadrun", FF_EFFECT);
        reg.extendedInfo = PluginExtendedInfoStruct{1, 0, "fuzz", "fuzz", 0, nullptr};
        reg.factory = &beadrunFactory;
        reg.deinitialise = &beadrunDeinitialise;
        reg.glLoader = &loaderWithoutContext;
        registerPlugin(reg);
        return true;
    }();
    (void)done;
}

constexpr uint32_t kHighestCode = 55;  // past the last assigned code, so unknown ones come too
constexpr size_t kMaxLiveInstances = 4;
constexpr int kMaxCallsPerInput = 64;

// A parameter number: mostly one that exists, sometimes one just past the end or anything.
uint32_t paramNumber(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegral<uint32_t>();
    default: return in.ConsumeIntegralInRange<uint32_t>(0, 44);
    }
}

float anyValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeProbability<float>();
    case 1: return in.ConsumeFloatingPointInRange<float>(-10.0f, 1000.0f);
    case 2: return float(in.ConsumeIntegralInRange<int>(-2, 70));
    default: {
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;  // NaN and infinities included
    }
    }
}

// Reads a text the plugin answered: it must be terminated within a sane length.
size_t checkedLength(const char* s, size_t maxLength) {
    FX_FUZZ_CHECK(s != nullptr);
    const size_t n = ::strnlen(s, maxLength + 1);
    FX_FUZZ_CHECK(n <= maxLength);
    return n;
}

bool isFailPointer(const void* p) { return reinterpret_cast<uintptr_t>(p) == uintptr_t(FF_FAIL); }

struct Session {
    std::vector<FFInstanceID> live;
    std::vector<FFInstanceID> stale;  // ids this session deinstantiated
    int bogusTarget = 0;              // an address that was never an instance

    FFInstanceID pickId(FuzzedDataProvider& in) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return nullptr;
        case 1: return stale.empty() ? nullptr : stale[in.ConsumeIntegralInRange<size_t>(0, stale.size() - 1)];
        case 2: return &bogusTarget;
        default: return live.empty() ? nullptr : live[in.ConsumeIntegralInRange<size_t>(0, live.size() - 1)];
        }
    }

    void forget(FFInstanceID id) {
        for (size_t i = 0; i < live.size(); ++i) {
            if (live[i] == id) {
                live.erase(live.begin() + long(i));
                stale.push_back(id);
                return;
            }
        }
    }

    void call(FuzzedDataProvider& in) {
        const uint32_t code = in.ConsumeIntegralInRange<uint32_t>(0, kHighestCode);
        FFInstanceID id = pickId(in);
        const bool nullStruct = in.ConsumeIntegralInRange<int>(0, 9) == 0;

        switch (code) {
        case FF_INSTANTIATE_GL: {
            if (live.size() >= kMaxLiveInstances) return;
            auto vp = std::make_unique<FFGLViewportStruct>();
            vp->x = in.ConsumeIntegral<uint32_t>();
            vp->y = in.ConsumeIntegral<uint32_t>();
            vp->width = in.ConsumeIntegralInRange<uint32_t>(0, 8192);
            vp->height = in.ConsumeIntegralInRange<uint32_t>(0, 8192);
            const FFMixed r = plugMain(code, mixedPointer(nullStruct ? nullptr : vp.get()), id);
            if (r.PointerValue && !isFailPointer(r.PointerValue)) live.push_back(r.PointerValue);
            return;
        }
        case FF_DEINSTANTIATE_GL: {
            const FFMixed r = plugMain(code, mixedNumber(0), id);
            if (r.UIntValue == FF_SUCCESS) forget(id);
            return;
        }
        case FF_SET_PARAMETER: {
            auto sp = std::make_unique<SetParameterStruct>();
            sp->ParameterNumber = paramNumber(in);
            std::string text;
            // A text parameter always gets a pointer (text or null), as a host promises: float
            // bits there would be taken for an address, which no plugin can check. A value
            // parameter gets either, and reads a pointer's low bits as its value.
            const uint32_t type = plugMain(FF_GET_PARAMETER_TYPE, mixedNumber(sp->ParameterNumber), nullptr).UIntValue;
            const bool textParameter = type == FF_TYPE_TEXT || type == FF_TYPE_FILE;
            if (in.ConsumeBool() || textParameter) {
                text = in.ConsumeRandomLengthString(in.ConsumeBool() ? 64 : 6000);
                sp->NewParameterValue = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? mixedPointer(nullptr) : mixedPointer(text.c_str());
            } else {
                const float v = anyValue(in);
                uint32_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                sp->NewParameterValue = mixedNumber(bits);
            }
            plugMain(code, mixedPointer(nullStruct ? nullptr : sp.get()), id);
            return;
        }
        case FF_GET_PARAMETER: {
            const FFMixed r = plugMain(code, mixedNumber(paramNumber(in)), id);
            (void)r;  // a text pointer or float bits; the type query below tells which
            return;
        }
        case FF_GET_PARAMETER_DISPLAY: {
            const FFMixed r = plugMain(code, mixedNumber(paramNumber(in)), id);
            if (!isFailPointer(r.PointerValue)) checkedLength(static_cast<const char*>(r.PointerValue), 4096);
            return;
        }
        case FF_GET_PARAMETER_NAME:
        case FF_GET_PLUGIN_SHORT_NAME: {
            const FFMixed r = plugMain(code, mixedNumber(paramNumber(in)), id);
            if (r.PointerValue) checkedLength(static_cast<const char*>(r.PointerValue), 4096);
            return;
        }
        case FF_GET_PARAMETER_DEFAULT: {
            const uint32_t p = paramNumber(in);
            const FFMixed r = plugMain(code, mixedNumber(p), id);
            const FFMixed type = plugMain(FF_GET_PARAMETER_TYPE, mixedNumber(p), nullptr);
            if ((type.UIntValue == FF_TYPE_TEXT || type.UIntValue == FF_TYPE_FILE) && r.UIntValue != FF_FAIL)
                checkedLength(static_cast<const char*>(r.PointerValue), 4096);
            return;
        }
        case FF_GET_PARAMETER_ELEMENT_NAME: {
            auto q = std::make_unique<GetParameterElementNameStruct>();
            q->ParameterNumber = paramNumber(in);
            q->ElementNumber = in.ConsumeIntegralInRange<uint32_t>(0, 80);
            const FFMixed r = plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            if (r.PointerValue) checkedLength(static_cast<const char*>(r.PointerValue), 4096);
            return;
        }
        case FF_GET_PARAMETER_ELEMENT_VALUE: {
            auto q = std::make_unique<GetParameterElementValueStruct>();
            q->ParameterNumber = paramNumber(in);
            q->ElementNumber = in.ConsumeIntegralInRange<uint32_t>(0, 80);
            plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            return;
        }
        case FF_SET_PARAMETER_ELEMENT_VALUE: {
            auto q = std::make_unique<SetParameterElementValueStruct>();
            q->ParameterNumber = paramNumber(in);
            q->ElementNumber = in.ConsumeIntegralInRange<uint32_t>(0, 80);
            q->NewParameterValue = mixedNumber(in.ConsumeIntegral<uint32_t>());
            plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            return;
        }
        case FF_GET_RANGE: {
            auto q = std::make_unique<GetRangeStruct>();
            q->parameterNumber = paramNumber(in);
            plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            return;
        }
        case FF_GET_THUMBNAIL: {
            auto q = std::make_unique<GetThumbnailStruct>();
            q->width = in.ConsumeIntegral<uint32_t>();
            q->height = in.ConsumeIntegral<uint32_t>();
            plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            return;
        }
        case FF_GET_FILE_PARAMETER_EXTENSION: {
            auto q = std::make_unique<GetFileParameterExtensionStruct>();
            q->ParameterNumber = paramNumber(in);
            q->ExtensionNumber = in.ConsumeIntegralInRange<uint32_t>(0, 4);
            const FFMixed r = plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            if (r.PointerValue) checkedLength(static_cast<const char*>(r.PointerValue), 64);
            return;
        }
        case FF_GET_PARAM_GROUP:
        case FF_GET_PARAM_DISPLAY_NAME: {
            // The plugin may write exactly maxToWrite bytes: an exact-size buffer lets ASan see
            // one more.
            const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 80);
            std::vector<char> buffer(capacity);
            auto q = std::make_unique<GetStringStruct>();
            q->parameterNumber = paramNumber(in);
            q->stringBuffer.address = capacity && in.ConsumeIntegralInRange<int>(0, 7) ? buffer.data() : nullptr;
            q->stringBuffer.maxToWrite = capacity;
            plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            return;
        }
        case FF_PROCESS_OPENGL: {
            const uint32_t inputs = in.ConsumeIntegralInRange<uint32_t>(0, 3);
            std::vector<FFGLTextureStruct> textures(inputs);
            std::vector<FFGLTextureStruct*> list(inputs, nullptr);
            for (uint32_t i = 0; i < inputs; ++i) {
                FFGLTextureStruct& t = textures[i];
                t.Width = in.ConsumeIntegralInRange<uint32_t>(0, 4096);
                t.Height = in.ConsumeIntegralInRange<uint32_t>(0, 4096);
                t.HardwareWidth = in.ConsumeIntegralInRange<uint32_t>(0, 8192);
                t.HardwareHeight = in.ConsumeIntegralInRange<uint32_t>(0, 8192);
                t.Handle = in.ConsumeIntegralInRange<uint32_t>(0, 3);
                if (in.ConsumeIntegralInRange<int>(0, 5)) list[i] = &t;
            }
            auto q = std::make_unique<ProcessOpenGLStruct>();
            q->numInputTextures = inputs;
            q->inputTextures = inputs ? list.data() : nullptr;
            q->HostFBO = in.ConsumeIntegralInRange<uint32_t>(0, 3);
            const FFMixed r = plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            FX_FUZZ_CHECK(r.UIntValue == FF_FAIL);  // no context: no frame can succeed
            return;
        }
        case FF_SET_TIME: {
            auto t = std::make_unique<double>(in.ConsumeFloatingPoint<double>());
            plugMain(code, mixedPointer(nullStruct ? nullptr : t.get()), id);
            return;
        }
        case FF_SET_BEATINFO: {
            auto q = std::make_unique<SetBeatinfoStruct>();
            q->bpm = anyValue(in);
            q->barPhase = anyValue(in);
            plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            return;
        }
        case FF_SET_HOSTINFO: {
            const std::string name = in.ConsumeRandomLengthString(32);
            const std::string version = in.ConsumeRandomLengthString(16);
            auto q = std::make_unique<SetHostinfoStruct>();
            q->name = in.ConsumeBool() ? name.c_str() : nullptr;
            q->version = in.ConsumeBool() ? version.c_str() : nullptr;
            plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            return;
        }
        case FF_RESIZE: {
            auto vp = std::make_unique<FFGLViewportStruct>();
            vp->width = in.ConsumeIntegral<uint32_t>();
            vp->height = in.ConsumeIntegral<uint32_t>();
            plugMain(code, mixedPointer(nullStruct ? nullptr : vp.get()), id);
            return;
        }
        case FF_GET_PARAMETER_EVENTS: {
            const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 48);
            std::vector<ParamEventStruct> events(capacity);
            auto q = std::make_unique<GetParamEventsStruct>();
            q->numEvents = capacity;
            q->events = capacity && in.ConsumeBool() ? events.data() : nullptr;
            if (!q->events) q->numEvents = in.ConsumeIntegralInRange<uint32_t>(0, 48);
            plugMain(code, mixedPointer(nullStruct ? nullptr : q.get()), id);
            if (q->events) FX_FUZZ_CHECK(q->numEvents <= capacity);
            return;
        }
        default:
            // Codes that take a number (or nothing): capabilities, counts, types, retired and
            // unknown codes, initialise and de-initialise.
            plugMain(code, mixedNumber(in.ConsumeBool() ? paramNumber(in) : in.ConsumeIntegral<uint32_t>()), id);
            return;
        }
    }

    // Values the host reads back are finite, and display texts fit the 32-byte buffer.
    void checkInstances() {
        for (FFInstanceID id : live) {
            const uint32_t count = plugMain(FF_GET_NUM_PARAMETERS, mixedNumber(0), nullptr).UIntValue;
            if (count == FF_FAIL) continue;
            for (uint32_t p = 0; p < count; ++p) {
                const uint32_t type = plugMain(FF_GET_PARAMETER_TYPE, mixedNumber(p), nullptr).UIntValue;
                const FFMixed v = plugMain(FF_GET_PARAMETER, mixedNumber(p), id);
                const FFMixed shown = plugMain(FF_GET_PARAMETER_DISPLAY, mixedNumber(p), id);
                FX_FUZZ_CHECK(!isFailPointer(shown.PointerValue));
                if (type == FF_TYPE_TEXT || type == FF_TYPE_FILE) {
                    checkedLength(static_cast<const char*>(v.PointerValue), 4096);
                    checkedLength(static_cast<const char*>(shown.PointerValue), 4096);
                } else {
                    float f;
                    std::memcpy(&f, &v.UIntValue, sizeof f);
                    FX_FUZZ_CHECK(std::isfinite(f));
                    checkedLength(static_cast<const char*>(shown.PointerValue), 31);
                }
            }
        }
    }

    ~Session() {
        for (FFInstanceID id : live) plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), id);
    }
};

}  // namespace
}  // namespace fx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fx::registerOnce();
    FuzzedDataProvider in(data, size);
    fx::Session session;
    for (int i = 0; i < fx::kMaxCallsPerInput && in.remaining_bytes() > 0; ++i) session.call(in);
    session.checkInstances();
    return 0;
}
