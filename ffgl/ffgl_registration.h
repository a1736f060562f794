#pragma once
// What a plugin hands to the dispatcher once, during static initialisation: its identity records,
// the factory that makes instances, the library hooks and the OpenGL entry-point loader.
#include "ffgl/ffgl_abi.h"

namespace fx {

class CFFGLPlugin;

// Allocates one instance, stores its address and answers FF_SUCCESS; on failure answers FF_FAIL
// and leaves *instance null.
using PluginFactoryFn = FFResult (*)(CFFGLPlugin** instance);
// Library hooks: run at every FF_INITIALISE_V2 and at FF_DEINITIALISE respectively.
using PluginHookFn = FFResult (*)();
// Loads the OpenGL entry points from the context current at the first FF_INSTANTIATE_GL. Called at
// most once per process; a null loader counts as a failed load.
using GlLoaderFn = bool (*)();

struct PluginRegistration {
    PluginInfoStruct info;
    PluginExtendedInfoStruct extendedInfo;
    PluginFactoryFn factory = nullptr;
    PluginHookFn initialise = nullptr;
    PluginHookFn deinitialise = nullptr;
    GlLoaderFn glLoader = nullptr;
};

// Stores a copy; the last registration wins. Not thread-safe: call before any host call.
void registerPlugin(const PluginRegistration& registration);

// Builds the identity record from texts: the id is cut to 4 bytes and the name to 16, both padded
// with zero bytes and without a terminator when full.
PluginInfoStruct makePluginInfo(uint32_t apiMajor, uint32_t apiMinor, const char* uniqueId,
                                const char* name, uint32_t type);

// Process-wide host range mode: false at load, switched on for good by the first range query.
// While off the host exchanges ranged values normalised to 0..1, afterwards in declared units.
bool hostRangeMode();

// The log function the host gave through SetLogCallback, or null.
PFNLog hostLogCallback();

}  // namespace fx
