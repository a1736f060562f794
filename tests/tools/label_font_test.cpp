// Sheet labels: UTF-8 decoding, the TrueType font from Debian's fonts-dejavu-core, and the fall-back
// to the bitmap font when the font file is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/bitmap_font.h"
#include "tools/label_font.h"

namespace fx::tools {
namespace {

std::vector<uint32_t> decode(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) out.push_back(nextCodePoint(text, &i));
    return out;
}

TEST(LabelFont, DecodesUtf8) {
    EXPECT_EQ(decode("Ab"), (std::vector<uint32_t>{'A', 'b'}));
    EXPECT_EQ(decode("Fl\xC3\xA4" "che"), (std::vector<uint32_t>{'F', 'l', 0xE4, 'c', 'h', 'e'}));
    EXPECT_EQ(decode("\xE2\x98\xBA"), (std::vector<uint32_t>{0x263A}));
    EXPECT_EQ(decode("\xF0\x9F\x8E\xB5"), (std::vector<uint32_t>{0x1F3B5}));
    // A stray continuation byte, a cut sequence, a lead byte followed by ASCII.
    EXPECT_EQ(decode("\x80" "a"), (std::vector<uint32_t>{0xFFFD, 'a'}));
    EXPECT_EQ(decode("a\xE2\x98"), (std::vector<uint32_t>{'a', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(decode("\xC3" "a"), (std::vector<uint32_t>{0xFFFD, 'a'}));
}

int inkedPixels(const host::Image& im) {
    int n = 0;
    for (size_t i = 0; i < im.rgba.size(); i += 4)
        if (im.rgba[i] != 0 || im.rgba[i + 1] != 0 || im.rgba[i + 2] != 0) ++n;
    return n;
}

TEST(LabelFont, DrawsWithTheDebianFont) {
    const LabelFont font;
    ASSERT_TRUE(font.trueType()) << kLabelFontPath << " (fonts-dejavu-core, scripts/setup.sh)";
    const uint8_t ink[3] = {255, 255, 255};
    // One label strip under a cell.
    host::Image strip(120, 12);
    font.drawText(&strip, 2, 0, "Marquee Bulbs", ink);
    EXPECT_GT(inkedPixels(strip), 40);
    const int wide = font.textWidth("Marquee Bulbs");
    EXPECT_GT(wide, 50);
    EXPECT_LT(wide, 100);
    EXPECT_GT(font.textWidth("Fl\xC3\xA4" "che"), font.textWidth("Fl"));
}

TEST(LabelFont, FallsBackToTheBitmapFont) {
    ::setenv("BEADRUN_LABEL_FONT", "/nonexistent/font.ttf", 1);
    const LabelFont font;
    ::unsetenv("BEADRUN_LABEL_FONT");
    EXPECT_FALSE(font.trueType());
    EXPECT_EQ(font.textWidth("DOTS"), textWidth("DOTS"));
    host::Image strip(40, 12);
    const uint8_t ink[3] = {255, 255, 255};
    font.drawText(&strip, 0, 0, "DOTS", ink);
    EXPECT_GT(inkedPixels(strip), 20);
}

}  // namespace
}  // namespace fx::tools
