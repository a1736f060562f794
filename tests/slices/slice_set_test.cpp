/*
 * Pins down which differences between two slice sets fx::sameContent reports. The first two tests
 * build both sides with twoSlices() and alter only one, so the result depends on that change
 * alone. The last compares a set with itself.
 */
#include "slices/slice_set.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

fx::SliceSet twoSlices() {
    fx::SliceSet s;
    s.compWidth = 1920;
    s.compHeight = 1080;
    s.screenCount = 2;
    s.sourcePath = "/tmp/a.xml";
    s.slices.push_back({"A", 1, true, {0, 0, 100, 0, 100, 100, 0, 100}});
    // Three points, so six floats, against eight in A.
    s.slices.push_back({"B", 2, false, {10, 10, 20, 10, 20, 20}});
    return s;
}

TEST(SliceSet, SameContentIgnoresScreenCountPresetFileAndGeneration) {
    auto a = twoSlices();
    auto b = twoSlices();
    b.screenCount = 7;
    b.presetFile = "other";
    b.generation = 42;
    EXPECT_TRUE(fx::sameContent(a, b));
}

TEST(SliceSet, SameContentSeesEveryComparedField) {
    using Mutate = void (*)(fx::SliceSet&);
    // nextafter moves one coordinate by the smallest float step, so a tolerance in the comparison
    // would fail case 0. The resize grows B from six floats to eight, a change in point count.
    const Mutate cases[] = {
        [](fx::SliceSet& s) { s.slices[1].points[3] = std::nextafter(10.0f, 11.0f); },
        [](fx::SliceSet& s) { s.slices[0].name = "a"; },
        [](fx::SliceSet& s) { s.slices[0].screen = 2; },
        [](fx::SliceSet& s) { s.slices[1].enabled = true; },
        [](fx::SliceSet& s) { s.slices[1].points.resize(8, 0.0f); },
        [](fx::SliceSet& s) { s.slices.pop_back(); },
        [](fx::SliceSet& s) { s.compWidth = 1921; },
        [](fx::SliceSet& s) { s.compHeight = 0; },
        [](fx::SliceSet& s) { s.sourcePath = "/tmp/b.xml"; },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto a = twoSlices();
        auto b = twoSlices();
        cases[i](b);
        EXPECT_FALSE(fx::sameContent(a, b)) << "case " << i;
    }
}

// Both arguments are the same object, so a shortcut on equal addresses would break this.
TEST(SliceSet, NotANumberNeverEqualsItself) {
    auto a = twoSlices();
    a.compWidth = std::nanf("");
    EXPECT_FALSE(fx::sameContent(a, a));
}

}  // namespace
