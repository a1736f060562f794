#include "geometry/stage_cache.h"

#include <utility>

namespace fx {

StageCache::StageCache(const StageCache& other) { *this = other; }

StageCache::StageCache(StageCache&& other) noexcept { *this = std::move(other); }

StageCache& StageCache::operator=(const StageCache& other) {
    if (this == &other) return *this;
    geometryKey_ = other.geometryKey_;
    reachKey_ = other.reachKey_;
    patternKey_ = other.patternKey_;
    keyedFilter_ = other.keyedFilter_;
    keyed_ = other.keyed_;
    keyed_.nameFilter = keyedFilter_;
    valid_ = other.valid_;
    runs_ = other.runs_;
    return *this;
}

StageCache& StageCache::operator=(StageCache&& other) noexcept {
    if (this == &other) return *this;
    geometryKey_ = std::move(other.geometryKey_);
    reachKey_ = std::move(other.reachKey_);
    patternKey_ = std::move(other.patternKey_);
    // A short filter lives inside the string object itself: the view is made anew either way.
    keyedFilter_ = std::move(other.keyedFilter_);
    keyed_ = other.keyed_;
    keyed_.nameFilter = keyedFilter_;
    valid_ = other.valid_;
    runs_ = other.runs_;
    other.forget();
    return *this;
}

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
