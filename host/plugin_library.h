#pragma once
// A plugin file loaded the way a host loads it: the library is opened, the two exported functions
// are looked up by name, and every call goes through plugMain. Nothing of the plugin is linked.
#include <cstdint>
#include <string>

#include "ffgl/ffgl_abi.h"

namespace fx::host {

class PluginLibrary {
public:
    using PlugMainFn = FFMixed (*)(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID);
    using SetLogCallbackFn = void (*)(PFNLog callback);

    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Opens the file and resolves plugMain (required) and SetLogCallback (optional). On failure
    // answers false with a reason in *error and holds nothing.
    bool open(const std::string& path, std::string* error);
    // Unloads the library (without calling the plugin).
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    bool hasSetLogCallback() const { return setLogCallback_ != nullptr; }

    FFMixed call(uint32_t code, FFMixed input, FFInstanceID instance = nullptr) const;
    FFMixed callNumber(uint32_t code, uint32_t input, FFInstanceID instance = nullptr) const;
    FFMixed callPointer(uint32_t code, const void* input, FFInstanceID instance = nullptr) const;
    void setLogCallback(PFNLog callback) const;

private:
    void* handle_ = nullptr;
    PlugMainFn plugMain_ = nullptr;
    SetLogCallbackFn setLogCallback_ = nullptr;
};

// True when a pointer answer means "no value": null or the 0xFFFFFFFF sentinel.
bool isNoValue(const void* p);

}  // namespace fx::host
