#pragma once
// The two functions a host looks up by name. They must be defined in the plugin module's own
// source (not inside a static library, whose symbols the module's link hides), so the module
// source expands FX_FFGL_DEFINE_EXPORTS() once; the bodies forward to the dispatcher.
#include "ffgl/ffgl_abi.h"

namespace fx {

// The FFGL dispatcher behind plugMain: answers every function code, never throws.
FFMixed ffglDispatch(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID);
// Stores the host's log function (null allowed) in the process-wide slot.
void ffglSetLogCallback(PFNLog callback);

}  // namespace fx

#if defined(_WIN32)
#define FX_FFGL_EXPORT extern "C" __declspec(dllexport)
#define FX_FFGL_CALL __stdcall
#else
#define FX_FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#define FX_FFGL_CALL
#endif

#define FX_FFGL_DEFINE_EXPORTS()                                                              \
    FX_FFGL_EXPORT ::fx::FFMixed FX_FFGL_CALL plugMain(uint32_t functionCode,                  \
                                                       ::fx::FFMixed inputValue,               \
                                                       ::fx::FFInstanceID instanceID) {        \
        return ::fx::ffglDispatch(functionCode, inputValue, instanceID);                       \
    }                                                                                          \
    FX_FFGL_EXPORT void FX_FFGL_CALL SetLogCallback(::fx::PFNLog callback) {                   \
        ::fx::ffglSetLogCallback(callback);                                                    \
    }
