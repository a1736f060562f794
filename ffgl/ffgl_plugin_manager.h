#pragma once
// The parameter list a plugin registers in its construction, as the host sees it: names, types,
// defaults, ranges, option elements, file extensions, groups, visibility, display names and
// pending value events. Host parameters are addressed by their index, 0 .. count-1.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"

namespace fx {

class CFFGLPluginManager {
public:
    struct Element {
        std::string name;
        float value = 0.0f;
    };
    struct ParamInfo {
        std::string name;
        uint32_t type = FF_TYPE_STANDARD;
        float defaultValue = 0.0f;       // every type but text and file, in declared units
        std::string defaultText;         // text and file types
        RangeStruct range{0.0f, 1.0f};   // reported by FF_GET_RANGE
        std::vector<Element> elements;   // option and buffer types
        std::vector<std::string> fileExtensions;
        std::string group;
        std::string displayName;         // empty: the host shows the name
        bool visible = true;
        uint32_t usage = FF_USAGE_STANDARD;
        bool registered = false;         // a gap in the indices is not a parameter
    };

    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    // ---- registration (construction time) ----
    void setParamInfoFloat(uint32_t index, const char* name, uint32_t type, float defaultValue);
    void setParamInfoBool(uint32_t index, const char* name, uint32_t type, bool defaultValue);
    void setOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount, float defaultValue);
    void setParamElementInfo(uint32_t index, uint32_t element, const char* name, float value);
    void setTextParamInfo(uint32_t index, const char* name, uint32_t type, const char* defaultText);
    void setFileParamInfo(uint32_t index, const char* name, const std::vector<std::string>& extensions,
                          const char* defaultFile);
    void setParamRange(uint32_t index, float minValue, float maxValue);
    void setParamGroup(uint32_t index, const char* group);
    void setParamVisibility(uint32_t index, bool visible, bool raiseEvent);
    void setParamDisplayName(uint32_t index, const char* displayName, bool raiseEvent);
    void setMinInputs(uint32_t n) { minInputs_ = n; }
    void setMaxInputs(uint32_t n) { maxInputs_ = n; }
    void setTimeSupported(bool on) { timeSupported_ = on; }

    // Flags of one parameter merge until the host consumes them (FF_GET_PARAMETER_EVENTS).
    void raiseParamEvent(uint32_t index, uint64_t flags);

    // ---- queries (what the dispatcher answers from) ----
    uint32_t numParams() const { return static_cast<uint32_t>(params_.size()); }
    // Null for an index that was never registered.
    const ParamInfo* param(uint32_t index) const;
    ParamInfo* param(uint32_t index);
    uint32_t minInputs() const { return minInputs_; }
    uint32_t maxInputs() const { return maxInputs_; }
    bool timeSupported() const { return timeSupported_; }
    // Count mode (events null) or consume mode; answers the number counted or written.
    uint32_t takeParamEvents(ParamEventStruct* events, uint32_t capacity);

protected:
    CFFGLPluginManager();
    ~CFFGLPluginManager();

private:
    ParamInfo& slot(uint32_t index);

    std::vector<ParamInfo> params_;
    std::vector<std::atomic<uint64_t>> pendingEvents_;  // parallel to params_
    uint32_t minInputs_ = 0;
    uint32_t maxInputs_ = 0;
    // A plugin claims to follow FF_SET_TIME only when its frames do: a host that is told so
    // expects a paused transport, a slowed clip or an offline render to drive the motion.
    bool timeSupported_ = false;
};

}  // namespace fx
