#pragma once
// fx::StageCache: which stages of the geometry update must run. Each stage has a text key
// (stage_key.h); a stage runs when its key text changes or a stage before it ran. What the keys
// were last formatted from is kept too, so that a steady frame formats nothing.
#include <cstdint>
#include <string>

#include "geometry/stage_key.h"

namespace fx {

// How often each stage ran, so that tests see the cache without timing it.
struct StageRuns {
    int64_t build = 0;
    int64_t layout = 0;
    int64_t edges = 0;
};

class StageCache {
public:
    StageCache() = default;
    // A copy or a move keeps its own copy of the name filter, which its kept key then views.
    StageCache(const StageCache& other);
    StageCache(StageCache&& other) noexcept;
    StageCache& operator=(const StageCache& other);
    StageCache& operator=(StageCache&& other) noexcept;
    ~StageCache() = default;

    // Each answers whether its stage must run, and then already holds the stage's new key: a
    // stage that fails after this must be followed by forget(). earlierRan: a stage before it ran.
    bool buildDue(const StageKey& key);
    bool layoutDue(bool earlierRan, const StageKey& key);
    bool edgesDue(bool earlierRan, const StageKey& key);

    void countBuild() { ++runs_.build; }
    void countLayout() { ++runs_.layout; }
    void countEdges() { ++runs_.edges; }

    // After a run whose stages finished: what the keys now stand for (forget() follows when the
    // uploads of that run fail).
    void remember(const StageKey& key);
    // Every key forgotten, so that the next update runs all three stages.
    void forget();

    const std::string& geometryKey() const { return geometryKey_; }
    const std::string& reachKey() const { return reachKey_; }
    const std::string& patternKey() const { return patternKey_; }
    const StageRuns& runs() const { return runs_; }
    // What the keys were last remembered from: the reaches the layout was given, for instance.
    const StageKey& keyed() const { return keyed_; }

private:
    std::string geometryKey_;  // key of the build stage
    std::string reachKey_;     // key of the layout stage
    std::string patternKey_;   // key of the edge texture stage
    // What the three keys were last formatted from; valid_ is false until the first update that
    // finished after forget(), which formats all three.
    // The kept key's name filter views keyedFilter_, whose buffer assignment keeps: no
    // allocation while the request stays the same.
    StageKey keyed_;
    std::string keyedFilter_;
    bool valid_ = false;
    StageRuns runs_;
};

}  // namespace fx
