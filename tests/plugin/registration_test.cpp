// Parameter registration of the effect base: host indices, kinds, defaults, ranges, elements,
// extensions, groups and the starting stores, checked on a constructed instance.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/plugin/table_plugin.h"

namespace fx::test {
namespace {

// A row's first host index is the summed width of the rows before it: four for a colour, none for
// the unknown kind, one otherwise. Ten plain rows, three colours and one unknown give 10 + 3 * 4 +
// 0 = 22.
TEST(Registration, HostIndicesFollowRowsWithFourPerColour) {
    TablePlugin p;
    EXPECT_EQ(p.numParams(), kTableHostParams);
    ASSERT_EQ(p.hostParams().size(), kTableHostParams);
    // Tint starts at 7, so Preset lands on 11; White and Black then move the count from 13 to 17
    // and 21. The last two entries are both 21 because the Odd row takes no index and records the
    // one Last gets.
    const std::vector<int32_t> first{0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 17, 21, 21};
    EXPECT_EQ(p.firstHostIndex(), first);
    struct Row {
        uint32_t host;
        int32_t row, component;
        const char* name;
        uint32_t type;
    } rows[] = {
        {0, kRowLen, 0, "Len", FF_TYPE_STANDARD},
        {2, kRowCount, 0, "Count", FF_TYPE_INTEGER},
        {3, kRowOn, 0, "On", FF_TYPE_BOOLEAN},
        {4, kRowFit, 0, "Fit", FF_TYPE_OPTION},
        {5, kRowReload, 0, "Reload", FF_TYPE_EVENT},
        {6, kRowLabel, 0, "Label", FF_TYPE_TEXT},
        {7, kRowTint, 0, "Tint", FF_TYPE_HUE},
        {8, kRowTint, 1, "Tint_saturation", FF_TYPE_SATURATION},
        {9, kRowTint, 2, "Tint_brightness", FF_TYPE_BRIGHTNESS},
        {10, kRowTint, 3, "Tint_alpha", FF_TYPE_ALPHA},
        {11, kRowPreset, 0, "Preset", FF_TYPE_FILE},
        {12, kRowBig, 0, "Big", FF_TYPE_STANDARD},
        {21, kRowLast, 0, "Last", FF_TYPE_STANDARD},
    };
    // The way back: a host index must lead to its row and, within a colour, to component 0 to 3.
    // Component 0 keeps the row's plain name, the others add a suffix.
    for (const Row& r : rows) {
        EXPECT_EQ(p.hostParams()[r.host].row, r.row) << r.host;
        EXPECT_EQ(p.hostParams()[r.host].component, r.component) << r.host;
        ASSERT_NE(p.param(r.host), nullptr);
        EXPECT_EQ(p.param(r.host)->name, r.name);
        EXPECT_EQ(p.param(r.host)->type, r.type) << r.host;
    }
}

TEST(Registration, TableWithoutColoursMapsRowToSameHostIndex) {
    static const ParamDesc rows[] = {
        {"A", ParamKind::Float, 0, 0, 1, nullptr, nullptr, 0},
        {"B", ParamKind::Text, 0, 0, 0, nullptr, "t", 0},
        {"C", ParamKind::Bool, 1, 0, 1, nullptr, nullptr, 0},
    };
    struct Plain : FxPlugin {
        Plain() : FxPlugin(PluginDesc{rows, 3}) {}
        bool effectBuild() override { return false; }
        void effectRelease() override {}
        void effectRender(const FxFrame&) override {}
    } p;
    ASSERT_EQ(p.hostParams().size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.firstHostIndex()[i], i);
        EXPECT_EQ(p.hostParams()[i].row, i);
    }
    EXPECT_EQ(p.param(2)->defaultValue, 1.0f);  // boolean true registered as 1
}

TEST(Registration, DefaultsRangesElementsExtensionsGroups) {
    TablePlugin p;
    // Float defaults in declared units, not normalised.
    EXPECT_EQ(p.param(0)->defaultValue, 4.0f);
    EXPECT_EQ(p.param(0)->range.min, 4.0f);
    EXPECT_EQ(p.param(0)->range.max, 400.0f);
    // Host 12 is row Big. A normalised default would read (30 - 4) / 396 = 0.066 here.
    EXPECT_EQ(p.param(12)->defaultValue, 30.0f);
    EXPECT_EQ(p.param(2)->range.max, 64.0f);
    // Options: one element per piece, valued by position.
    const auto& el = p.param(4)->elements;
    ASSERT_EQ(el.size(), 3u);
    EXPECT_EQ(el[0].name, "Per Side");
    EXPECT_EQ(el[2].name, "Off");
    for (size_t j = 0; j < el.size(); ++j) EXPECT_EQ(el[j].value, static_cast<float>(j));
    // File: the whole text is the one extension; the default file is empty.
    ASSERT_EQ(p.param(11)->fileExtensions.size(), 1u);
    EXPECT_EQ(p.param(11)->fileExtensions[0], "xml");
    EXPECT_EQ(p.param(11)->defaultText, "");
    EXPECT_EQ(p.param(6)->defaultText, "abc");
    // Groups: on all four colour parameters; none for null or empty groups.
    for (uint32_t h : {0u, 7u, 8u, 9u, 10u}) EXPECT_EQ(p.param(h)->group, "Look") << h;
    for (uint32_t h : {1u, 2u, 11u, 13u}) EXPECT_EQ(p.param(h)->group, "") << h;
    EXPECT_EQ(p.minInputs(), 1u);
    EXPECT_EQ(p.maxInputs(), 1u);
    EXPECT_FALSE(p.supportsTopLeft());
}

// These stores are indexed by row, not by host index: Big is row 9 here but host 12. No host has
// sent defaults to this directly built instance, so the declared values show; instantiated through
// plugMain before a range query, the same row reads 400.
TEST(Registration, StartingStores) {
    TablePlugin p;
    EXPECT_EQ(p.value(kRowLen), 4.0f);
    EXPECT_EQ(p.value(kRowBig), 30.0f);
    EXPECT_EQ(p.value(kRowCount), 1.0f);
    EXPECT_EQ(p.value(kRowLabel), 0.0f);
    EXPECT_EQ(p.textValue(kRowLabel), "abc");
    EXPECT_EQ(p.textValue(kRowPreset), "");
    EXPECT_EQ(p.eventCount(kRowReload), 0);
    // 0xFF2BD6 and 0xFFFFFF / 0x000000, alpha 1.
    EXPECT_NEAR(p.colour(kRowTint)[0], 0.8656f, 1e-4f);
    // Saturation is (max - min) / max: the channels are 255, 43 and 214, so 212 / 255 = 0.8314.
    EXPECT_NEAR(p.colour(kRowTint)[1], 0.8314f, 1e-4f);
    EXPECT_EQ(p.colour(kRowTint)[2], 1.0f);
    EXPECT_EQ(p.colour(kRowTint)[3], 1.0f);
    EXPECT_EQ(p.colour(kRowWhite), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(p.colour(kRowBlack), (std::array<float, 4>{0, 0, 0, 1}));
    // A row that is not a colour answers four zeros; its alpha of 0 sets it apart from black,
    // whose alpha is 1.
    EXPECT_EQ(p.colour(kRowLen), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_NEAR(p.param(7)->defaultValue, 0.8656f, 1e-4f);
    EXPECT_EQ(p.param(10)->defaultValue, 1.0f);
}

// A text with n bars gives n + 1 pieces, so a trailing or doubled bar yields an empty piece. Null
// counts as an empty text, and spaces around a bar stay in the names.
TEST(Registration, OptionTextsSplitAtEveryBar) {
    struct Row {
        const char* text;
        std::vector<std::string> pieces;
    } rows[] = {
        {"Per Side|Whole Loop|Off", {"Per Side", "Whole Loop", "Off"}},
        {"Per Side|Whole Loop|Off|", {"Per Side", "Whole Loop", "Off", ""}},
        {"a||b", {"a", "", "b"}},
        {"", {""}},
        {nullptr, {""}},
        {" x | y", {" x ", " y"}},
    };
    for (const Row& r : rows) EXPECT_EQ(splitOptions(r.text), r.pieces) << (r.text ? r.text : "(null)");
}

// Hue is a fraction of a full turn. For 0xFF2BD6 it is (43 - 214) / 212 / 6 = -0.1344, and adding
// 1 gives 0.8656. Greys, white and black have max = min, which leaves no hue to compute, so hue
// and saturation are 0.
TEST(Registration, RgbToHsb) {
    struct Row {
        uint32_t rgb;
        float h, s, b;
    } rows[] = {
        {0xFF2BD6, 0.86557f, 0.83137f, 1.0f},  // red is max: fmod gives -0.8066, +1 after /6
        {0x00E5FF, 0.51699f, 1.0f, 1.0f},      // blue is max: (r - g)/d + 4 = 3.1020
        {0x00FF00, 1.0f / 3.0f, 1.0f, 1.0f},
        {0xFF00FF, 5.0f / 6.0f, 1.0f, 1.0f},   // red tested before blue
        {0x808080, 0.0f, 0.0f, 128.0f / 255.0f},
        {0xFFFFFF, 0.0f, 0.0f, 1.0f},
        {0x000000, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        const Hsb c = rgbToHsb(r.rgb);
        EXPECT_NEAR(c.hue, r.h, 1e-4f) << std::hex << r.rgb;
        EXPECT_NEAR(c.saturation, r.s, 1e-4f) << std::hex << r.rgb;
        // Brightness is just the largest channel over 255, so it bears a tighter tolerance than
        // the two quotients.
        EXPECT_NEAR(c.brightness, r.b, 1e-6f) << std::hex << r.rgb;
    }
}

}  // namespace
}  // namespace fx::test
