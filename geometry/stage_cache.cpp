#include "geometry/stage_cache.h"

#include <utility>

namespace fx {

bool StageCache::buildDue(const StageKey& key) {
    if (valid_ && buildFields(key) == buildFields(keyed_)) return false;
    std::string text = geometryKeyText(key);
    if (text == geometryKey_) return false;
    geometryKey_ = std::move(text);
    return true;
}

bool StageCache::layoutDue(bool earlierRan, const StageKey& key) {
    if (!earlierRan && valid_ && reachFields(key) == reachFields(keyed_)) return false;
    std::string text = reachKeyText(key);
    if (!earlierRan && text == reachKey_) return false;
    reachKey_ = std::move(text);
    return true;
}

bool StageCache::edgesDue(bool earlierRan, const StageKey& key) {
    if (!earlierRan && valid_ && patternFields(key) == patternFields(keyed_)) return false;
    std::string text = patternKeyText(key);
    if (!earlierRan && text == patternKey_) return false;
    patternKey_ = std::move(text);
    return true;
}

void StageCache::remember(const StageKey& key) {
    keyedFilter_.assign(key.nameFilter);
    keyed_ = key;
    keyed_.nameFilter = keyedFilter_;
    valid_ = true;
}

void StageCache::forget() {
    geometryKey_.clear();
    reachKey_.clear();
    patternKey_.clear();
    valid_ = false;
}

}  // namespace fx
