// Construction of the effect base: turns the parameter table into host parameters and fills the
// per-row value stores. Runs at scan time too (the parameter-information instance): no GL here.
#include "plugin/fx_plugin.h"

namespace fx {

namespace {

uint32_t ffglType(ParamKind kind) {
    switch (kind) {
    case ParamKind::Float: return FF_TYPE_STANDARD;
    case ParamKind::Int: return FF_TYPE_INTEGER;
    case ParamKind::Bool: return FF_TYPE_BOOLEAN;
    case ParamKind::Option: return FF_TYPE_OPTION;
    case ParamKind::Event: return FF_TYPE_EVENT;
    case ParamKind::Text: return FF_TYPE_TEXT;
    case ParamKind::Colour: return FF_TYPE_HUE;
    case ParamKind::File: return FF_TYPE_FILE;
    }
    return FF_TYPE_STANDARD;
}

}  // namespace

FxPlugin::FxPlugin(const PluginDesc& d)
    : CFFGLPlugin(false),
      desc_(d),
      firstHostIndex_(static_cast<size_t>(d.paramCount > 0 ? d.paramCount : 0), 0),
      values_(firstHostIndex_.size(), 0.0f),
      colours_(firstHostIndex_.size(), std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}),
      texts_(firstHostIndex_.size()),
      eventCounts_(firstHostIndex_.size()),
      eventSeen_(firstHostIndex_.size(), 0) {
    setMinInputs(1);
    setMaxInputs(1);
    // The motion runs on the steady wall clock (fx_clock.h) and the beat on the host's bar phase;
    // the host time is kept but never read, so the host is told the effect does not follow it.
    setTimeSupported(false);
    uint32_t h = 0;
    for (int32_t r = 0; r < static_cast<int32_t>(firstHostIndex_.size()); ++r) {
        const ParamDesc& row = desc_.params[r];
        firstHostIndex_[r] = static_cast<int32_t>(h);
        const int32_t count = hostParamCount(row.kind);
        switch (row.kind) {
        case ParamKind::Float:
        case ParamKind::Int:
            setParamInfoFloat(h, row.name, ffglType(row.kind), row.defaultValue);
            setParamRange(h, row.minValue, row.maxValue);
            values_[r] = row.defaultValue;
            break;
        case ParamKind::Bool:
            setParamInfoBool(h, row.name, FF_TYPE_BOOLEAN, row.defaultValue > 0.5f);
            values_[r] = row.defaultValue;
            break;
        case ParamKind::Option: {
            const std::vector<std::string> elements = splitOptions(row.text);
            setOptionParamInfo(h, row.name, static_cast<uint32_t>(elements.size()), row.defaultValue);
            for (uint32_t j = 0; j < elements.size(); ++j)
                setParamElementInfo(h, j, elements[j].c_str(), static_cast<float>(j));
            values_[r] = row.defaultValue;
            break;
        }
        case ParamKind::Event:
            setParamInfoBool(h, row.name, FF_TYPE_EVENT, false);
            break;
        case ParamKind::Text:
            setTextParamInfo(h, row.name, FF_TYPE_TEXT, row.text ? row.text : "");
            texts_[r].slot[0] = row.text ? row.text : "";
            break;
        case ParamKind::Colour: {
            const Hsb c = rgbToHsb(row.colour);
            const std::string name = row.name ? row.name : "";
            setParamInfoFloat(h, name.c_str(), FF_TYPE_HUE, c.hue);
            setParamInfoFloat(h + 1, (name + "_saturation").c_str(), FF_TYPE_SATURATION, c.saturation);
            setParamInfoFloat(h + 2, (name + "_brightness").c_str(), FF_TYPE_BRIGHTNESS, c.brightness);
            setParamInfoFloat(h + 3, (name + "_alpha").c_str(), FF_TYPE_ALPHA, 1.0f);
            colours_[r] = {c.hue, c.saturation, c.brightness, 1.0f};
            break;
        }
        case ParamKind::File: {
            std::vector<std::string> extensions;
            if (row.text) extensions.emplace_back(row.text);
            setFileParamInfo(h, row.name, extensions, "");
            break;
        }
        }
        for (int32_t c = 0; c < count; ++c) hostParams_.push_back(HostParam{r, c});
        if (row.group && row.group[0])
            for (int32_t c = 0; c < count; ++c) setParamGroup(h + static_cast<uint32_t>(c), row.group);
        h += static_cast<uint32_t>(count);
    }
}

FxPlugin::~FxPlugin() = default;

const ParamDesc* FxPlugin::rowOf(uint32_t hostIndex, int32_t* row, int32_t* component) const {
    if (hostIndex >= hostParams_.size()) return nullptr;
    *row = hostParams_[hostIndex].row;
    *component = hostParams_[hostIndex].component;
    return &desc_.params[*row];
}

}  // namespace fx
