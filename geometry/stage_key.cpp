#include "geometry/stage_key.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "geometry/pattern_fit.h"

namespace fx {

namespace {

// Longer than any one field prints: "%.3f" of the most negative float is 44 characters.
constexpr size_t kFieldBuffer = 64;

// What snprintf wrote into buf, cut to the buffer; nothing when it failed.
void appendPrinted(std::string& out, const char* buf, int n) {
    if (n > 0) out.append(buf, std::min(size_t(n), kFieldBuffer - 1));
}
void appendField(std::string& out, uint32_t v) {
    char buf[kFieldBuffer];
    appendPrinted(out, buf, std::snprintf(buf, sizeof buf, "%u", v));
}
void appendField(std::string& out, int32_t v) {
    char buf[kFieldBuffer];
    appendPrinted(out, buf, std::snprintf(buf, sizeof buf, "%d", v));
}
template <int D>
void appendField(std::string& out, Decimals<D> v) {
    char buf[kFieldBuffer];
    appendPrinted(out, buf, std::snprintf(buf, sizeof buf, "%.*f", D, double(v.value)));
}
void appendField(std::string& out, std::string_view v) { out.append(v); }

template <class Tuple>
std::string keyText(const Tuple& fields) {
    std::string out;
    std::apply(
        [&out](const auto&... field) {
            bool first = true;
            ((out += first ? "" : "|", first = false, appendField(out, field)), ...);
        },
        fields);
    return out;
}

}  // namespace

// Designated, so that the compiler holds the fields to StageKey's order and names.
StageKey stageKeyOf(const GeomRequest& r, uint32_t generation) {
    return {.generation = generation, .mode = r.mode, .screen = r.screen, .sliceFrom = r.sliceFrom,
            .sliceTo = r.sliceTo, .gridCols = r.gridCols, .gridRows = r.gridRows, .gridGap = r.gridGap,
            .merge = r.merge, .cornerRadius = r.cornerRadius, .viewW = r.viewW, .viewH = r.viewH,
            .nameFilter = r.nameFilter, .reachIn = quantiseReach(r.reachIn), .reachOut = quantiseReach(r.reachOut),
            .period = r.period, .fit = r.fit};
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string geometryKeyText(const StageKey& key) { return keyText(buildFields(key)); }
std::string reachKeyText(const StageKey& key) { return keyText(reachFields(key)); }
std::string patternKeyText(const StageKey& key) { return keyText(patternFields(key)); }

}  // namespace fx
