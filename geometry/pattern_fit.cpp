#include "geometry/pattern_fit.h"

#include <cmath>

namespace fx {

namespace {
// ln 1.25: reaches are quantised to powers of 1.25, so a reach has to move by 25 % before the
// layout runs again.
constexpr float kLnStep = 0.22314355f;
// Below this a side (or ring) is treated as having no length, px.
constexpr float kMinFitLength = 0.001f;
}  // namespace

float quantiseReach(float v) {
    const float x = v > 2.0f ? v : 2.0f;
    const float n = std::ceil(std::log(x) / kLnStep);
    return std::pow(1.25f, n);
}

float effectivePeriod(float period) { return period > 0.5f ? period : 0.5f; }

float sideRate(float sideLen, float ringLen, float P, int32_t fit) {
    if (fit == kFitPerSide)
        return sideLen > kMinFitLength ? std::floor(sideLen / P + 0.5f) / sideLen : 0.0f;
    if (fit == kFitWholeLoop)
        return ringLen > kMinFitLength ? std::fmax(std::floor(ringLen / P + 0.5f), 1.0f) / ringLen
                                       : 0.0f;
    return 1.0f / P;
}

RingFit fitRing(const std::vector<float>& sideLens, float P, int32_t fit) {
    RingFit r;
    fitRingInto(sideLens, P, fit, r);
    return r;
}

void fitRingInto(const std::vector<float>& sideLens, float P, int32_t fit, RingFit& r) {
    float L = 0.0f;
    for (float l : sideLens) L += l;
    r.rates.resize(sideLens.size());
    float N = 0.0f;
    for (size_t s = 0; s < sideLens.size(); ++s) {
        r.rates[s] = sideRate(sideLens[s], L, P, fit);
        N += r.rates[s] * sideLens[s];
    }
    if (fit != kFitOff) N = std::fmax(std::floor(N + 0.5f), 1.0f);
    r.N = N;
}

void fitPattern(const std::vector<std::vector<float>>& ringSideLens, const float* len,
                const int32_t* side, const int32_t* ringOf, const int32_t* ringFirst, int32_t count,
                float period, int32_t fit, PatternFit& out) {
    const float P = effectivePeriod(period);
    std::vector<RingFit>& rings = out.rings;
    if (rings.size() < ringSideLens.size()) rings.resize(ringSideLens.size());
    out.ringN.assign(ringSideLens.size(), 0.0f);
    for (size_t r = 0; r < ringSideLens.size(); ++r) {
        fitRingInto(ringSideLens[r], P, fit, rings[r]);
        out.ringN[r] = rings[r].N;
    }
    const size_t n = count > 0 ? size_t(count) : 0;
    out.countAtStart.assign(n, 0.0f);
    out.count.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        float rate = 0.0f;
        const int32_t r = ringOf[i];
        if (r >= 0 && size_t(r) < ringSideLens.size()) {
            const std::vector<float>& rates = rings[size_t(r)].rates;
            if (side[i] >= 0 && size_t(side[i]) < rates.size()) rate = rates[size_t(side[i])];
        }
        out.count[i] = rate * len[i];
        if (i > 0 && int32_t(i) != ringFirst[i])
            out.countAtStart[i] = out.countAtStart[i - 1] + out.count[i - 1];
    }
}

}  // namespace fx
