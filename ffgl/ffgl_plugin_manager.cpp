#include "ffgl/ffgl_plugin_manager.h"

namespace fx {

CFFGLPluginManager::CFFGLPluginManager() = default;
CFFGLPluginManager::~CFFGLPluginManager() = default;

CFFGLPluginManager::ParamInfo& CFFGLPluginManager::slot(uint32_t index) {
    if (index >= params_.size()) {
        params_.resize(index + 1);
        // Atomics cannot be moved, so the flag store is rebuilt; registration happens before any
        // host can raise or consume events.
        std::vector<std::atomic<uint64_t>> grown(index + 1);
        for (size_t i = 0; i < pendingEvents_.size(); ++i) grown[i].store(pendingEvents_[i].load());
        pendingEvents_.swap(grown);
    }
    ParamInfo& p = params_[index];
    p.registered = true;
    return p;
}

const CFFGLPluginManager::ParamInfo* CFFGLPluginManager::param(uint32_t index) const {
    if (index >= params_.size() || !params_[index].registered) return nullptr;
    return &params_[index];
}

CFFGLPluginManager::ParamInfo* CFFGLPluginManager::param(uint32_t index) {
    if (index >= params_.size() || !params_[index].registered) return nullptr;
    return &params_[index];
}

void CFFGLPluginManager::setParamInfoFloat(uint32_t index, const char* name, uint32_t type,
                                           float defaultValue) {
    ParamInfo& p = slot(index);
    p.name = name ? name : "";
    p.type = type;
    p.defaultValue = defaultValue;
}

void CFFGLPluginManager::setParamInfoBool(uint32_t index, const char* name, uint32_t type,
                                          bool defaultValue) {
    setParamInfoFloat(index, name, type, defaultValue ? 1.0f : 0.0f);
}

void CFFGLPluginManager::setOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount,
                                            float defaultValue) {
    setParamInfoFloat(index, name, FF_TYPE_OPTION, defaultValue);
    params_[index].elements.assign(elementCount, Element{});
}

void CFFGLPluginManager::setParamElementInfo(uint32_t index, uint32_t element, const char* name,
                                             float value) {
    ParamInfo* p = param(index);
    if (!p || element >= p->elements.size()) return;
    p->elements[element].name = name ? name : "";
    p->elements[element].value = value;
}

void CFFGLPluginManager::setTextParamInfo(uint32_t index, const char* name, uint32_t type,
                                          const char* defaultText) {
    setParamInfoFloat(index, name, type, 0.0f);
    params_[index].defaultText = defaultText ? defaultText : "";
}

void CFFGLPluginManager::setFileParamInfo(uint32_t index, const char* name,
                                          const std::vector<std::string>& extensions,
                                          const char* defaultFile) {
    setTextParamInfo(index, name, FF_TYPE_FILE, defaultFile);
    params_[index].fileExtensions = extensions;
}

void CFFGLPluginManager::setParamRange(uint32_t index, float minValue, float maxValue) {
    if (ParamInfo* p = param(index)) p->range = RangeStruct{minValue, maxValue};
}

void CFFGLPluginManager::setParamGroup(uint32_t index, const char* group) {
    if (ParamInfo* p = param(index)) p->group = group ? group : "";
}

void CFFGLPluginManager::setParamVisibility(uint32_t index, bool visible, bool raiseEvent) {
    ParamInfo* p = param(index);
    if (!p) return;
    p->visible = visible;
    if (raiseEvent) raiseParamEvent(index, FF_EVENT_FLAG_VISIBILITY);
}

void CFFGLPluginManager::setParamDisplayName(uint32_t index, const char* displayName, bool raiseEvent) {
    ParamInfo* p = param(index);
    if (!p) return;
    p->displayName = displayName ? displayName : "";
    if (raiseEvent) raiseParamEvent(index, FF_EVENT_FLAG_DISPLAY_NAME);
}

void CFFGLPluginManager::raiseParamEvent(uint32_t index, uint64_t flags) {
    if (index < pendingEvents_.size() && params_[index].registered)
        pendingEvents_[index].fetch_or(flags);
}

uint32_t CFFGLPluginManager::takeParamEvents(ParamEventStruct* events, uint32_t capacity) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < pendingEvents_.size(); ++i) {
        if (!events) {
            if (pendingEvents_[i].load() != 0) ++n;
            continue;
        }
        if (n >= capacity) break;
        uint64_t flags = pendingEvents_[i].exchange(0);
        if (flags == 0) continue;
        events[n].ParameterNumber = i;
        events[n].eventFlags = flags;
        ++n;
    }
    return n;
}

}  // namespace fx
