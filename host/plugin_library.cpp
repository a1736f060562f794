#include "host/plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fx::host {

namespace {

#if defined(_WIN32)
// The path is UTF-8; Windows takes it as UTF-16.
void* openLibrary(const std::string& path, std::string* error) {
    std::wstring wide;
    if (const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0); n > 0) {
        wide.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
    }
    HMODULE h = LoadLibraryW(wide.c_str());
    if (!h && error) *error = "cannot open " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
}
void* findSymbol(void* h, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(h), name));
}
void closeLibrary(void* h) { FreeLibrary(static_cast<HMODULE>(h)); }
#else
void* openLibrary(const std::string& path, std::string* error) {
    // RTLD_LOCAL keeps the plugin's symbols out of the process, as a host loading many plugins must.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h && error) {
        const char* e = dlerror();
        *error = e ? e : "cannot open " + path;
    }
    return h;
}
void* findSymbol(void* h, const char* name) { return dlsym(h, name); }
void closeLibrary(void* h) { dlclose(h); }
#endif

}  // namespace

PluginLibrary::~PluginLibrary() { close(); }

bool PluginLibrary::open(const std::string& path, std::string* error) {
    close();
    void* h = openLibrary(path, error);
    if (!h) return false;
    auto* pm = reinterpret_cast<PlugMainFn>(findSymbol(h, "plugMain"));
    if (!pm) {
        if (error) *error = path + " does not export plugMain";
        closeLibrary(h);
        return false;
    }
    handle_ = h;
    plugMain_ = pm;
    setLogCallback_ = reinterpret_cast<SetLogCallbackFn>(findSymbol(h, "SetLogCallback"));
    return true;
}

void PluginLibrary::close() {
    if (handle_) closeLibrary(handle_);
    handle_ = nullptr;
    plugMain_ = nullptr;
    setLogCallback_ = nullptr;
}

FFMixed PluginLibrary::call(uint32_t code, FFMixed input, FFInstanceID instance) const {
    if (!plugMain_) return mixedNumber(FF_FAIL);
    return plugMain_(code, input, instance);
}

FFMixed PluginLibrary::callNumber(uint32_t code, uint32_t input, FFInstanceID instance) const {
    return call(code, mixedNumber(input), instance);
}

FFMixed PluginLibrary::callPointer(uint32_t code, const void* input, FFInstanceID instance) const {
    return call(code, mixedPointer(input), instance);
}

void PluginLibrary::setLogCallback(PFNLog callback) const {
    if (setLogCallback_) setLogCallback_(callback);
}

bool isNoValue(const void* p) {
    return p == nullptr || reinterpret_cast<uintptr_t>(p) == static_cast<uintptr_t>(FF_FAIL);
}

}  // namespace fx::host
