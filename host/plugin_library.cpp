#include "host/plugin_library.h"

#include <dlfcn.h>

namespace fx::host {

PluginLibrary::~PluginLibrary() { close(); }

bool PluginLibrary::open(const std::string& path, std::string* error) {
    close();
    // RTLD_LOCAL keeps the plugin's symbols out of the process, as a host loading many plugins must.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) {
            const char* e = dlerror();
            *error = e ? e : "cannot open " + path;
        }
        return false;
    }
    auto* pm = reinterpret_cast<PlugMainFn>(dlsym(h, "plugMain"));
    if (!pm) {
        if (error) *error = path + " does not export plugMain";
        dlclose(h);
        return false;
    }
    handle_ = h;
    plugMain_ = pm;
    setLogCallback_ = reinterpret_cast<SetLogCallbackFn>(dlsym(h, "SetLogCallback"));
    return true;
}

void PluginLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    plugMain_ = nullptr;
    setLogCallback_ = nullptr;
}

FFMixed PluginLibrary::call(uint32_t code, FFMixed input, FFInstanceID instance) const {
    if (!plugMain_) {
        FFMixed m;
        m.PointerValue = nullptr;
        m.UIntValue = FF_FAIL;
        return m;
    }
    return plugMain_(code, input, instance);
}

FFMixed PluginLibrary::callNumber(uint32_t code, uint32_t input, FFInstanceID instance) const {
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = input;
    return call(code, m, instance);
}

FFMixed PluginLibrary::callPointer(uint32_t code, const void* input, FFInstanceID instance) const {
    FFMixed m;
    m.PointerValue = const_cast<void*>(input);
    return call(code, m, instance);
}

void PluginLibrary::setLogCallback(PFNLog callback) const {
    if (setLogCallback_) setLogCallback_(callback);
}

bool isNoValue(const void* p) {
    return p == nullptr || reinterpret_cast<uintptr_t>(p) == static_cast<uintptr_t>(FF_FAIL);
}

}  // namespace fx::host
