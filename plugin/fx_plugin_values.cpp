// Host-facing values of the effect base: set, get and display per host index, the effect's reads
// of texts and event edges, and the by-row writes of in-process drivers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "ffgl/ffgl_registration.h"
#include "plugin/fx_plugin.h"

namespace fx {

namespace {
const char kEmpty[] = "";

float roundHalfUp(float v) { return std::floor(v + 0.5f); }

// Host threads set values while the GL thread reads them, and two host threads may set the same
// row: every access is a relaxed atomic, so each 32-bit value is seen whole, before or after a
// change, without anyone waiting (a plain float shared this way is a data race).
float load(const float& v) { return std::atomic_ref<float>(const_cast<float&>(v)).load(std::memory_order_relaxed); }
void store(float& v, float x) { std::atomic_ref<float>(v).store(x, std::memory_order_relaxed); }
}  // namespace

float FxPlugin::value(int32_t row) const {
    if (row < 0 || row >= static_cast<int32_t>(values_.size())) return 0.0f;
    return load(values_[size_t(row)]);
}

void FxPlugin::valuesInto(float* out, int32_t count) const {
    const int32_t rows = static_cast<int32_t>(values_.size());
    for (int32_t r = 0; r < count; ++r) out[r] = r < rows ? load(values_[size_t(r)]) : 0.0f;
}

std::array<float, 4> FxPlugin::colour(int32_t row) const {
    if (row < 0 || row >= static_cast<int32_t>(colours_.size())) return {0.0f, 0.0f, 0.0f, 0.0f};
    const std::array<float, 4>& c = colours_[size_t(row)];
    return {load(c[0]), load(c[1]), load(c[2]), load(c[3])};
}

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
        store(values_[r], v);
        return FF_SUCCESS;
    }
    case ParamKind::Bool:
        store(values_[r], x > 0.5f ? 1.0f : 0.0f);
        return FF_SUCCESS;
    case ParamKind::Option:
        store(values_[r], x > 0.0f ? roundHalfUp(x) : 0.0f);
        return FF_SUCCESS;
    case ParamKind::Event: {
        // One exchange: two threads sending the same rising edge count it once.
        const float before = std::atomic_ref<float>(values_[r]).exchange(x, std::memory_order_relaxed);
        if (x > 0.5f && before <= 0.5f) eventCounts_[r].fetch_add(1);
        return FF_SUCCESS;
    }
    case ParamKind::Colour:
        store(colours_[r][c], std::clamp(x, 0.0f, 1.0f));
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
    if (row->kind == ParamKind::Colour) return load(colours_[r][c]);
    const float v = load(values_[r]);
    if ((row->kind == ParamKind::Float || row->kind == ParamKind::Int) && !hostRangeMode() &&
        row->maxValue > row->minValue)
        return (v - row->minValue) / (row->maxValue - row->minValue);
    return v;
}

FFResult FxPlugin::setTextParameter(uint32_t index, const char* text) {
    int32_t r = 0, c = 0;
    if (!rowOf(index, &r, &c)) return FF_FAIL;
    const char* t = text ? text : "";
    size_t n = 0;
    while (n < kMaxTextBytes && t[n]) ++n;  // never reads past the cut
    std::lock_guard<std::mutex> guard(textLock_);
    TextSlots& s = texts_[r];
    s.slot[1 - s.current].assign(t, n);
    s.current = 1 - s.current;
    return FF_SUCCESS;
}

const char* FxPlugin::getTextParameter(uint32_t index) {
    int32_t r = 0, c = 0;
    if (!rowOf(index, &r, &c)) return kEmpty;
    std::lock_guard<std::mutex> guard(textLock_);
    return texts_[r].value().c_str();
}

const char* FxPlugin::getParameterDisplay(uint32_t index) {
    int32_t r = 0, c = 0;
    const ParamDesc* row = rowOf(index, &r, &c);
    if (!row) return kEmpty;
    // The calling thread's own buffer: valid until this thread asks again, whoever else asks.
    char* text = threadDisplayText();
    switch (row->kind) {
    case ParamKind::Text:
    case ParamKind::File:
        return getTextParameter(index);
    case ParamKind::Float:
        std::snprintf(text, kDisplayTextBytes, "%.2f", static_cast<double>(load(values_[r])));
        break;
    case ParamKind::Colour:
        std::snprintf(text, kDisplayTextBytes, "%.2f", static_cast<double>(load(colours_[r][c])));
        break;
    case ParamKind::Int:
    case ParamKind::Option:
    case ParamKind::Bool:
    case ParamKind::Event: {
        // Stored values are bounded, but an event stores what the host sent; keep the cast defined.
        const double v = std::clamp(std::floor(static_cast<double>(load(values_[r])) + 0.5), -2147483648.0, 2147483647.0);
        std::snprintf(text, kDisplayTextBytes, "%d", static_cast<int>(v));
        break;
    }
    }
    return text;
}

std::string FxPlugin::textValue(int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(texts_.size())) return std::string();
    std::lock_guard<std::mutex> guard(textLock_);
    return texts_[row].value();
}

void FxPlugin::textValueInto(int32_t row, std::string& out) {
    if (row < 0 || row >= static_cast<int32_t>(texts_.size())) {
        out.clear();
        return;
    }
    std::lock_guard<std::mutex> guard(textLock_);
    out.assign(texts_[row].value());
}

void FxPlugin::setValue(int32_t row, float value) {
    if (row < 0 || row >= static_cast<int32_t>(values_.size())) return;
    store(values_[size_t(row)], value);
}

void FxPlugin::setColour(int32_t row, const std::array<float, 4>& hsba) {
    if (row < 0 || row >= static_cast<int32_t>(colours_.size())) return;
    std::array<float, 4>& c = colours_[size_t(row)];
    for (size_t i = 0; i < 4; ++i) store(c[i], hsba[i]);
}

int32_t FxPlugin::eventCount(int32_t row) const {
    if (row < 0 || row >= static_cast<int32_t>(eventCounts_.size())) return 0;
    return eventCounts_[size_t(row)].load();
}

bool FxPlugin::eventFired(int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(eventSeen_.size())) return false;
    const int32_t n = eventCounts_[row].load();
    if (n == eventSeen_[row]) return false;
    eventSeen_[row] = n;
    return true;
}

}  // namespace fx
