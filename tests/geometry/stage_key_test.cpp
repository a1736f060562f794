// The stage keys: which stages of the geometry update run for a change of each request field,
// through the stage cache alone (no GL), and the key texts themselves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "geometry/stage_cache.h"
#include "geometry/stage_key.h"

namespace fx {
namespace {

GeomRequest baseRequest() {
    GeomRequest r;
    r.mode = kModeGrid;
    r.screen = 1;
    r.sliceFrom = 2;
    r.sliceTo = 9;
    r.nameFilter = "left, top";
    r.gridCols = 4;
    r.gridRows = 3;
    r.gridGap = 10.001f;
    r.merge = kMergeOff;
    r.cornerRadius = 6;
    r.period = 40;
    r.fit = kFitPerSide;
    r.reachIn = 16;
    r.reachOut = 2;
    r.viewW = 400;
    r.viewH = 300;
    return r;
}
constexpr uint32_t kGeneration = 5;

struct Due {
    bool build, layout, edges;
};
bool operator==(Due a, Due b) { return a.build == b.build && a.layout == b.layout && a.edges == b.edges; }
std::ostream& operator<<(std::ostream& os, Due d) {
    return os << "{build " << d.build << ", layout " << d.layout << ", edges " << d.edges << "}";
}

// One update's questions, in the update's order: a stage runs when its key changed or one before ran.
Due ask(StageCache& cache, const StageKey& key) {
    Due d{};
    d.build = cache.buildDue(key);
    d.layout = cache.layoutDue(d.build, key);
    d.edges = cache.edgesDue(d.build || d.layout, key);
    cache.remember(key);
    return d;
}

TEST(StageKey, EachRequestFieldRunsItsStage) {
    // A field added to the request breaks this binding: it needs a row in the table below and a
    // place in one of the key's field lists (or a reason to be in none).
    [[maybe_unused]] const auto& [mode, screen, sliceFrom, sliceTo, nameFilter, gridCols, gridRows, gridGap, merge,
                                  cornerRadius, period, fit, reachIn, reachOut, viewW, viewH] = baseRequest();
    constexpr Due kAll{true, true, true}, kLayout{false, true, true}, kEdges{false, false, true}, kNone{false, false, false};
    struct Case {
        const char* name;
        std::function<void(GeomRequest&, uint32_t&)> change;
        Due due;
    } cases[] = {
        {"the slice set's generation", [](GeomRequest&, uint32_t& g) { g += 1; }, kAll},
        {"mode", [](GeomRequest& r, uint32_t&) { r.mode = kModeFullFrame; }, kAll},
        {"screen", [](GeomRequest& r, uint32_t&) { r.screen = 2; }, kAll},
        {"slice from", [](GeomRequest& r, uint32_t&) { r.sliceFrom = 3; }, kAll},
        {"slice to", [](GeomRequest& r, uint32_t&) { r.sliceTo = 8; }, kAll},
        {"name filter", [](GeomRequest& r, uint32_t&) { r.nameFilter = "left"; }, kAll},
        // The selection stays the same, but the key text changes.
        {"trailing comma in the name filter", [](GeomRequest& r, uint32_t&) { r.nameFilter += ","; }, kAll},
        {"grid columns", [](GeomRequest& r, uint32_t&) { r.gridCols = 5; }, kAll},
        {"grid rows", [](GeomRequest& r, uint32_t&) { r.gridRows = 2; }, kAll},
        {"grid gap", [](GeomRequest& r, uint32_t&) { r.gridGap = 10.01f; }, kAll},
        {"grid gap within the second decimal", [](GeomRequest& r, uint32_t&) { r.gridGap = 10.004f; }, kNone},
        {"join", [](GeomRequest& r, uint32_t&) { r.merge = kMergeJoin; }, kAll},
        {"corner radius", [](GeomRequest& r, uint32_t&) { r.cornerRadius = 6.5f; }, kAll},
        {"corner radius -0 against 0 prints apart",
         [](GeomRequest& r, uint32_t&) { r.cornerRadius = 0; }, kAll},
        {"render width", [](GeomRequest& r, uint32_t&) { r.viewW = 401; }, kAll},
        {"render height", [](GeomRequest& r, uint32_t&) { r.viewH = 299; }, kAll},
        {"reach in", [](GeomRequest& r, uint32_t&) { r.reachIn = 19; }, kLayout},
        // 16 and 18 both round up to 1.25^13 = 18.19: the same reach key.
        {"reach in within its rounding", [](GeomRequest& r, uint32_t&) { r.reachIn = 18; }, kNone},
        {"reach out", [](GeomRequest& r, uint32_t&) { r.reachOut = 2.5f; }, kLayout},
        {"period", [](GeomRequest& r, uint32_t&) { r.period = 41; }, kEdges},
        {"period within the third decimal", [](GeomRequest& r, uint32_t&) { r.period = 40.0004f; }, kNone},
        {"fit", [](GeomRequest& r, uint32_t&) { r.fit = kFitWholeLoop; }, kEdges},
        {"nothing", [](GeomRequest&, uint32_t&) {}, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeomRequest base = baseRequest();
        // The -0 row starts from -0, so that its change is a sign only.
        if (std::string(c.name).rfind("corner radius -0", 0) == 0) base.cornerRadius = -0.0f;
        StageCache cache;
        EXPECT_EQ(ask(cache, stageKeyOf(base, kGeneration)), (Due{true, true, true})) << "first update";
        EXPECT_EQ(ask(cache, stageKeyOf(base, kGeneration)), kNone) << "same request again";
        GeomRequest changed = base;
        uint32_t generation = kGeneration;
        c.change(changed, generation);
        EXPECT_EQ(ask(cache, stageKeyOf(changed, generation)), c.due);
        EXPECT_EQ(ask(cache, stageKeyOf(changed, generation)), kNone) << "the change again";
    }
}

// The texts are the cache's memory of what ran: an update that failed forgets them all.
TEST(StageKey, ForgettingRunsEveryStageAgain) {
    StageCache cache;
    const GeomRequest r = baseRequest();
    ask(cache, stageKeyOf(r, kGeneration));
    cache.forget();
    EXPECT_EQ(ask(cache, stageKeyOf(r, kGeneration)), (Due{true, true, true}));
}

// A cache copied or moved compares with its own copy of the name filter, never the one it came
// from (a short filter lives inside the string object, so a moved-from buffer would be gone).
TEST(StageKey, ACopiedOrMovedCacheComparesItsOwnNameFilter) {
    for (const char* filter : {"top", "a filter longer than a short string"}) {
        SCOPED_TRACE(filter);
        GeomRequest r = baseRequest();
        r.nameFilter = filter;
        auto first = std::make_unique<StageCache>();
        ask(*first, stageKeyOf(r, kGeneration));
        StageCache copied(*first);
        StageCache assigned;
        assigned = copied;
        StageCache moved(std::move(*first));
        first.reset();
        const char* views[] = {copied.keyed().nameFilter.data(), assigned.keyed().nameFilter.data(),
                               moved.keyed().nameFilter.data()};
        EXPECT_TRUE(views[0] != views[1] && views[1] != views[2] && views[0] != views[2]) << "each views its own";
        for (StageCache* cache : {&copied, &assigned, &moved}) {
            EXPECT_EQ(ask(*cache, stageKeyOf(r, kGeneration)), (Due{false, false, false}));
            EXPECT_EQ(cache->keyed().nameFilter, r.nameFilter);
        }
    }
}

// A key that lives on in the cache outlives the request it was made from.
TEST(StageKey, TheCacheKeepsItsOwnCopyOfTheNameFilter) {
    StageCache cache;
    {
        GeomRequest r = baseRequest();
        r.nameFilter = std::string(100, 'x');
        ask(cache, stageKeyOf(r, kGeneration));
        r.nameFilter.assign(100, 'y');
    }
    GeomRequest again = baseRequest();
    again.nameFilter = std::string(100, 'x');
    EXPECT_EQ(ask(cache, stageKeyOf(again, kGeneration)), (Due{false, false, false}));
    EXPECT_EQ(cache.keyed().nameFilter, again.nameFilter);
}

TEST(StageKey, TextsAreFormattedFieldByField) {
    GeomRequest r = baseRequest();
    r.mode = kModeAdvancedOutput;
    r.screen = r.sliceFrom = r.sliceTo = 0;
    r.gridCols = 4;
    r.gridRows = 2;
    r.cornerRadius = 0;
    r.nameFilter = "Left, top";
    EXPECT_EQ(geometryKeyText(stageKeyOf(r, 5)), "5|0|0|0|0|4|2|10.00|0|0.00|400|300|Left, top");
    EXPECT_EQ(geometryKeyText(stageKeyOf(r, 0xFFFFFFFFu)).substr(0, 11), "4294967295|");
    r.nameFilter.clear();
    EXPECT_EQ(geometryKeyText(stageKeyOf(r, 5)), "5|0|0|0|0|4|2|10.00|0|0.00|400|300|");
    r.reachIn = 16;
    r.reachOut = 2;
    EXPECT_EQ(reachKeyText(stageKeyOf(r, 5)), "18.19|2.44");
    r.period = 40.0004f;
    r.fit = 1;
    EXPECT_EQ(patternKeyText(stageKeyOf(r, 5)), "40.000|1");
}

}  // namespace
}  // namespace fx
