#include "geometry/stage_cache.h"

#include <utility>

#include "geometry/geom_keys.h"

namespace fx {

bool StageCache::buildDue(const GeomRequest& request, uint32_t generation) {
    if (valid_ && sameGeometryKeyInputs(request, generation, keyedRequest_, keyedGeneration_)) return false;
    std::string key = formatGeometryKey(request, generation);
    if (key == geometryKey_) return false;
    geometryKey_ = std::move(key);
    return true;
}

bool StageCache::layoutDue(bool earlierRan, float ri, float ro) {
    if (!earlierRan && valid_ && sameBits(ri, keyedReachIn_) && sameBits(ro, keyedReachOut_)) return false;
    std::string key = formatReachKey(ri, ro);
    if (!earlierRan && key == reachKey_) return false;
    reachKey_ = std::move(key);
    return true;
}

bool StageCache::edgesDue(bool earlierRan, const GeomRequest& request) {
    if (!earlierRan && valid_ && samePatternKeyInputs(request, keyedRequest_)) return false;
    std::string key = formatPatternKey(request);
    if (!earlierRan && key == patternKey_) return false;
    patternKey_ = std::move(key);
    return true;
}

void StageCache::remember(const GeomRequest& request, uint32_t generation, float ri, float ro) {
    // Assignment keeps the name filter's buffer: no allocation while the request stays the same.
    keyedRequest_ = request;
    keyedGeneration_ = generation;
    keyedReachIn_ = ri;
    keyedReachOut_ = ro;
    valid_ = true;
}

void StageCache::forget() {
    geometryKey_.clear();
    reachKey_.clear();
    patternKey_.clear();
    valid_ = false;
}

}  // namespace fx
