#pragma once
// The global part of a host's call sequence: identity, initialise, capabilities and everything a
// host asks about each parameter before it makes an instance. Parameters are also found by name.
#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin_library.h"

namespace fx::host {

struct PluginIdentity {
    uint32_t apiMajor = 0, apiMinor = 0;
    std::string uniqueId;  // up to 4 bytes
    std::string name;      // up to 16 bytes
    uint32_t type = 0;
    uint32_t versionMajor = 0, versionMinor = 0;
    std::string description;
    std::string about;
};

struct HostParamReport {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 0;
    float defaultValue = 0.0f;   // every type but text and file
    std::string defaultText;     // text and file
    bool rangeAnswered = false;  // FF_GET_RANGE answered FF_SUCCESS
    float minValue = 0.0f, maxValue = 1.0f;
    uint32_t usage = 0;
    bool visible = true;
    uint32_t elementCount = 0;
    struct Element {
        std::string name;
        float value = 0.0f;
    };
    std::vector<Element> elements;  // option parameters
    std::vector<std::string> fileExtensions;
    std::string group;
};

struct GlobalReport {
    bool ok = false;        // info answered and initialise succeeded
    std::string error;
    PluginIdentity identity;
    uint32_t initialiseResult = FF_FAIL;
    uint32_t capSetTime = 0, minInputs = 0, maxInputs = 0, capTopLeft = 0;
    std::vector<HostParamReport> params;

    // Index of the parameter with this name, or -1.
    int indexOf(const std::string& name) const;
};

// Runs SetLogCallback (when exported), FF_GET_INFO, FF_GET_EXTENDED_INFO, FF_INITIALISE_V2, the
// capability queries and, per parameter, name, type, default, range (only with askRanges: a
// pre-2.1 host never asks, and the first question switches the plugin to declared units), usage,
// visibility, elements, file extensions and group.
GlobalReport queryGlobal(const PluginLibrary& plugin, bool askRanges = true);

// Readable name of an FFGL parameter type ("standard", "option", "hue", ...).
const char* paramTypeName(uint32_t type);

// The report as a text table: identity lines, then one line per parameter.
std::string formatReport(const GlobalReport& report);

}  // namespace fx::host
