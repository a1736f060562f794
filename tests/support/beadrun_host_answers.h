/*
 * Keeps the expected answers as one checking function and one constant table.
 * expectBeadrunIdentity compares a finished report field by field, and kBeadrunParams is plain
 * data for a suite to walk by index, the row position being the parameter's place in the host
 * order. A change to the plugin's identity or parameters has to be matched here.
 */
#pragma once
// What the built plugin must answer a host before any instance exists: its identity, and its 40
// parameters in host order with name, group, type, default, range (standard and integer
// parameters) and option count. One place for every suite that loads the plugin file (Linux and
// Windows).
#include <gtest/gtest.h>

#include <cstdint>

#include "ffgl/ffgl_abi.h"
#include "host/global_query.h"

namespace fx::test {

// The checks are EXPECT, not ASSERT, so one run lists every field that differs instead of stopping
// at the first.
inline void expectBeadrunIdentity(const host::GlobalReport& r) {
    EXPECT_EQ(r.identity.apiMajor, 2u);
    EXPECT_EQ(r.identity.apiMinor, 1u);
    // Compared as a whole string, so case and length count.
    EXPECT_EQ(r.identity.uniqueId, "zmBR");
    EXPECT_EQ(r.identity.name, "Zem FX Beadrun");
    EXPECT_EQ(r.identity.type, FF_EFFECT);
    EXPECT_EQ(r.identity.versionMajor, 1u);
    EXPECT_EQ(r.identity.versionMinor, 0u);
    // The two texts may be reworded freely; they only have to be present.
    EXPECT_FALSE(r.identity.description.empty());
    EXPECT_FALSE(r.identity.about.empty());
    // Minimum and maximum are both 1: the effect takes exactly one input, neither none nor an
    // optional second.
    EXPECT_EQ(r.minInputs, 1u);
    EXPECT_EQ(r.maxInputs, 1u);
}

// One expected parameter. Fields that do not apply to a row's type hold 0, so a 0 in min, max or
// options can mean "not applicable" rather than a value to compare.
struct BeadrunParamRow {
    const char* name;
    const char* group;
    uint32_t type;
    // In the same units as min and max, not scaled to 0..1: Speed defaults to 1 within -12..12.
    float def;
    float min, max;  // standard and integer parameters only
    // Non-zero in the FF_TYPE_OPTION rows and 0 in the others.
    uint32_t options;
};

// Order matters: inserting a row shifts the index of those after it. Each colour takes four
// neighbouring rows, hue, saturation, brightness and alpha: 12 to 15 for Color A, 16 to 19 for
// Color B. With the size fixed at 40, an extra row does not compile, but a missing one leaves a
// zeroed last row whose name is null.
inline constexpr BeadrunParamRow kBeadrunParams[40] = {
    {"Slices", "Slices", FF_TYPE_OPTION, 0, 0, 0, 3},
    {"Screen", "Slices", FF_TYPE_OPTION, 0, 0, 0, 13},
    {"Slice From", "Slices", FF_TYPE_INTEGER, 0, 0, 512, 0},
    {"Slice To", "Slices", FF_TYPE_INTEGER, 0, 0, 512, 0},
    {"Name Filter", "Slices", FF_TYPE_TEXT, 0, 0, 0, 0},
    {"Grid Columns", "Slices", FF_TYPE_INTEGER, 4, 1, 64, 0},
    {"Grid Rows", "Slices", FF_TYPE_INTEGER, 2, 1, 64, 0},
    {"Grid Gap", "Slices", FF_TYPE_STANDARD, 0, 0, 200, 0},
    {"Preset File", "Slices", FF_TYPE_FILE, 0, 0, 0, 0},
    {"Reload Slices", "Slices", FF_TYPE_EVENT, 0, 0, 0, 0},
    {"Border", "Border", FF_TYPE_OPTION, 8, 0, 0, 64},
    {"Colour", "Border", FF_TYPE_OPTION, 0, 0, 0, 12},
    {"Color A", "Border", FF_TYPE_HUE, 0.8656f, 0, 0, 0},
    {"Color A_saturation", "Border", FF_TYPE_SATURATION, 0.8314f, 0, 0, 0},
    {"Color A_brightness", "Border", FF_TYPE_BRIGHTNESS, 1, 0, 0, 0},
    {"Color A_alpha", "Border", FF_TYPE_ALPHA, 1, 0, 0, 0},
    {"Color B", "Border", FF_TYPE_HUE, 0.5170f, 0, 0, 0},
    {"Color B_saturation", "Border", FF_TYPE_SATURATION, 1, 0, 0, 0},
    {"Color B_brightness", "Border", FF_TYPE_BRIGHTNESS, 1, 0, 0, 0},
    {"Color B_alpha", "Border", FF_TYPE_ALPHA, 1, 0, 0, 0},
    {"Size", "Shape", FF_TYPE_STANDARD, 8, 1, 80, 0},
    {"Spacing", "Shape", FF_TYPE_STANDARD, 30, 4, 400, 0},
    {"Speed", "Shape", FF_TYPE_STANDARD, 1, -12, 12, 0},
    {"Line Gap", "Shape", FF_TYPE_STANDARD, 6, 0, 80, 0},
    {"Inset", "Shape", FF_TYPE_STANDARD, 2, 0, 300, 0},
    {"Fit", "Shape", FF_TYPE_OPTION, 0, 0, 0, 3},
    {"Corners", "Shape", FF_TYPE_OPTION, 0, 0, 0, 2},
    {"Animation", "Motion", FF_TYPE_OPTION, 0, 0, 0, 8},
    {"Animation Speed", "Motion", FF_TYPE_STANDARD, 1, 0, 8, 0},
    {"BPM Sync", "Motion", FF_TYPE_OPTION, 0, 0, 0, 6},
    {"Color Spread", "Motion", FF_TYPE_STANDARD, 1, 0.05f, 8, 0},
    {"Color Speed", "Motion", FF_TYPE_STANDARD, 0.2f, -4, 4, 0},
    {"Glow", "Output", FF_TYPE_STANDARD, 0.5f, 0, 3, 0},
    {"Glow Size", "Output", FF_TYPE_STANDARD, 8, 0, 60, 0},
    {"Brightness", "Output", FF_TYPE_STANDARD, 1, 0, 3, 0},
    {"FX Opacity", "Output", FF_TYPE_STANDARD, 1, 0, 1, 0},
    {"Join Borders", "Output", FF_TYPE_BOOLEAN, 0, 0, 0, 0},
    {"Corner Radius", "Output", FF_TYPE_STANDARD, 0, 0, 300, 0},
    {"Frame Only", "Output", FF_TYPE_BOOLEAN, 0, 0, 0, 0},
    {"Source Mix", "Output", FF_TYPE_STANDARD, 1, 0, 1, 0},
};

}  // namespace fx::test
