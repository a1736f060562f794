// Host-facing values of the effect base: set, get and display per host index, and the effect's
// reads of texts and event edges.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ffgl/ffgl_registration.h"
#include "plugin/fx_plugin.h"

namespace fx {

namespace {
const char kEmpty[] = "";

float roundHalfUp(float v) { return std::floor(v + 0.5f); }
}  // namespace

FFResult FxPlugin::setFloatParameter(uint32_t index, float x) {
    int32_t r = 0, c = 0;
    const ParamDesc* row = rowOf(index, &r, &c);
    if (!row || !std::isfinite(x)) return FF_FAIL;
    switch (row->kind) {
    case ParamKind::Float:
    case ParamKind::Int: {
        const float lo = row->minValue, hi = row->maxValue;
        float v = hostRangeMode() ? x : lo + (hi - lo) * std::clamp(x, 0.0f, 1.0f);
        v = std::min(std::max(v, lo), hi);
        if (row->kind == ParamKind::Int) v = roundHalfUp(v);
        values[r] = v;
        return FF_SUCCESS;
    }
    case ParamKind::Bool:
        values[r] = x > 0.5f ? 1.0f : 0.0f;
        return FF_SUCCESS;
    case ParamKind::Option:
        values[r] = x > 0.0f ? roundHalfUp(x) : 0.0f;
        return FF_SUCCESS;
    case ParamKind::Event:
        if (x > 0.5f && values[r] <= 0.5f) eventCounts[r].fetch_add(1);
        values[r] = x;
        return FF_SUCCESS;
    case ParamKind::Colour:
        colours[r][c] = std::clamp(x, 0.0f, 1.0f);
        return FF_SUCCESS;
    case ParamKind::Text:
    case ParamKind::File:
        return FF_FAIL;
    }
    return FF_FAIL;
}

float FxPlugin::getFloatParameter(uint32_t index) {
    int32_t r = 0, c = 0;
    const ParamDesc* row = rowOf(index, &r, &c);
    if (!row) return 0.0f;
    if (row->kind == ParamKind::Colour) return colours[r][c];
    if ((row->kind == ParamKind::Float || row->kind == ParamKind::Int) && !hostRangeMode() &&
        row->maxValue > row->minValue)
        return (values[r] - row->minValue) / (row->maxValue - row->minValue);
    return values[r];
}

FFResult FxPlugin::setTextParameter(uint32_t index, const char* text) {
    int32_t r = 0, c = 0;
    if (!rowOf(index, &r, &c)) return FF_FAIL;
    const char* t = text ? text : "";
    size_t n = 0;
    while (n < kMaxTextBytes && t[n]) ++n;  // never reads past the cut
    std::lock_guard<std::mutex> guard(textLock);
    texts[r].assign(t, n);
    return FF_SUCCESS;
}

const char* FxPlugin::getTextParameter(uint32_t index) {
    int32_t r = 0, c = 0;
    if (!rowOf(index, &r, &c)) return kEmpty;
    std::lock_guard<std::mutex> guard(textLock);
    return texts[r].c_str();
}

const char* FxPlugin::getParameterDisplay(uint32_t index) {
    int32_t r = 0, c = 0;
    const ParamDesc* row = rowOf(index, &r, &c);
    if (!row) return kEmpty;
    switch (row->kind) {
    case ParamKind::Text:
    case ParamKind::File:
        return getTextParameter(index);
    case ParamKind::Float:
        std::snprintf(displayBuffer, sizeof displayBuffer, "%.2f", static_cast<double>(values[r]));
        break;
    case ParamKind::Colour:
        std::snprintf(displayBuffer, sizeof displayBuffer, "%.2f", static_cast<double>(colours[r][c]));
        break;
    case ParamKind::Int:
    case ParamKind::Option:
    case ParamKind::Bool:
    case ParamKind::Event: {
        // Stored values are bounded, but an event stores what the host sent; keep the cast defined.
        const double v = std::clamp(std::floor(static_cast<double>(values[r]) + 0.5), -2147483648.0, 2147483647.0);
        std::snprintf(displayBuffer, sizeof displayBuffer, "%d", static_cast<int>(v));
        break;
    }
    }
    return displayBuffer;
}

std::string FxPlugin::textValue(int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(texts.size())) return std::string();
    std::lock_guard<std::mutex> guard(textLock);
    return texts[row];
}

void FxPlugin::textValueInto(int32_t row, std::string& out) {
    if (row < 0 || row >= static_cast<int32_t>(texts.size())) {
        out.clear();
        return;
    }
    std::lock_guard<std::mutex> guard(textLock);
    out.assign(texts[row]);
}

bool FxPlugin::eventFired(int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(eventSeen.size())) return false;
    const int32_t n = eventCounts[row].load();
    if (n == eventSeen[row]) return false;
    eventSeen[row] = n;
    return true;
}

}  // namespace fx
