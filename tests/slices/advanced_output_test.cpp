// The reader's rules, one small hand-written text per rule. Expected values are read off the
// rules by hand.
#include "slices/advanced_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/slices/reader_test_util.h"

namespace {

using namespace fx::test;

// What one slice must look like after reading. check() compares the slices by index, so a row
// lists them in the order in which the reader keeps them.
struct Expected {
    std::string name;
    // Counted from 1 over the Screen elements: a slice in the second Screen has 2, even when the
    // first Screen is empty.
    int screen;
    bool enabled;
    // Corners as one flat list x0, y0, x1, y1 and so on, so a square has 8 numbers.
    std::vector<float> points;
};

// One input text and the result it must give. The tables name only the fields that differ from the
// defaults below, which describe a successful read of one screen with no slices. Named
// initialisers must follow the order of declaration, so a new field has to be placed with that in
// mind.
struct ReaderCase {
    const char* what;
    std::string text;
    // With false only the return value is compared; check() stops there, so the other fields of
    // such a row have no effect.
    bool ok = true;
    // Number of Screen elements inside screens, whether or not they hold slices. Texts without any
    // must set 0 themselves, since the default is 1.
    int screens = 1;
    std::vector<Expected> slices = {};
    // 0 means that the text gave no usable value. Width and height stand alone: width=640 without
    // quotes leaves 0 here while a quoted height of 480 beside it is still read.
    float compWidth = 0;
    float compHeight = 0;
    std::string presetFile = {};
};

// "<ScreenSetup/>" saved as UTF-16 with its byte-order mark.
const char kUtf16Setup[] = "\xFF\xFE<\0S\0c\0r\0e\0e\0n\0S\0e\0t\0u\0p\0/\0>\0";
// The outline that the helper square() must come out as: (0, 0), (10, 0), (10, 10), (0, 10).
// Corner order and start corner count, because the lists are compared element by element.
const std::vector<float> kSquare = {0, 0, 10, 0, 10, 10, 0, 10};

std::string sliceA() { return layer("Slice", common("A") + square()); }
// Leaves ScreenSetup, screens, Screen and layers open, so a row can append slices and then break
// off in the middle of a tag or comment. A row that wants a complete document has to add the four
// closing tags itself.
std::string openSlices() { return "<?xml version=\"1.0\"?><ScreenSetup><screens><Screen><layers>"; }
std::string comp(const std::string& attrs) { return "<CurrentCompositionTextureSize " + attrs + "/>"; }
// Gives n attributes with different names, a0="0" a1="1" and so on, to fill the reader's attribute
// list. With 31 of them a following width is the 32nd and is kept; with 32 it is the 33rd, and the
// composition width stays 0.
std::string dummyAttributes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return s;
}
// Opens n elements without closing them and puts inner at the bottom. One ScreenSetup around 64
// times <a> makes 65 open elements when inner arrives: <a/> is accepted there, since it does not
// stay open, but one more <a> makes the whole read fail.
std::string nested(int n, const std::string& open, const std::string& inner) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    return s + inner;
}
// Unlike nested(), this puts copies side by side with nothing inside. 65 opening tags followed by
// 65 closing tags bring the depth back to 0, so the ScreenSetup after them is read although the
// text holds 66 elements.
std::string repeat(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Rows on how the text is cut into tags, comments and attributes. <ScreenSetup/> has 14
// characters, so one blank after it gives 15 bytes and fails, and two give the 16 that pass;
// trailing blanks in other rows keep them above that minimum, so that they fail for their own
// reason. Once ScreenSetup was seen, broken markup later on ends the scan but not the success:
// slices already closed stay, and the one still open is lost. A closing tag ends the innermost
// open element whatever its name, so </Wrong> finishes slice A.
std::vector<ReaderCase> scanningCases() {
    return {
        {.what = "15 bytes are too short", .text = "<ScreenSetup/> ", .ok = false, .screens = 0},
        {.what = "16 bytes are enough", .text = "<ScreenSetup/>  ", .screens = 0},
        {.what = "byte-order mark, prolog and a comment holding tags are skipped",
         .text = "\xEF\xBB\xBF" + openSlices() + "<!-- <Slice>" + square() + "</Slice> -->" + sliceA() +
                 "</layers></Screen></screens></ScreenSetup>",
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "<?> is a complete instruction", .text = "<?><ScreenSetup/>", .screens = 0},
        {.what = "the comment end is searched after <!--", .text = "<!--><ScreenSetup/>-->   ", .ok = false, .screens = 0},
        {.what = "a document type declaration is skipped to its >",
         .text = "<!DOCTYPE ScreenSetup>" + oneScreen(sliceA()), .slices = {{"A", 1, true, kSquare}}},
        {.what = "an unclosed comment ends the pass; finished slices stay",
         .text = openSlices() + sliceA() + "<!-- " + layer("Slice", common("B") + square()),
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "an unclosed quote ends the pass; the open slice is lost",
         .text = openSlices() + sliceA() + "<Slice>" + common("B") + square() + "<Param name=\"x",
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "an unclosed instruction ends the pass", .text = openSlices() + sliceA() + "<?pi " + sliceA(),
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "a tag never closed by > is dropped", .text = "<ScreenSetup presetFile=\"P\"   ", .ok = false, .screens = 0},
        {.what = "closing tags pop whatever is open",
         .text = openSlices() + "<Slice>" + common("A") + square() + "</Wrong>" + layer("Slice", common("B") + square()),
         .slices = {{"A", 1, true, kSquare}, {"B", 1, true, kSquare}}},
        {.what = "closing tags with nothing open do nothing", .text = "</a></b>" + oneScreen(sliceA()),
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "an unquoted value is dropped and scanning goes on from it",
         .text = setup("", comp("width=640 height=\"480\"")), .screens = 0, .compHeight = 480},
        {.what = "an attribute without = is dropped", .text = setup("", comp("bogus width=\"640\"")), .screens = 0,
         .compWidth = 640},
        {.what = "blanks around = and single quotes",
         .text = setup("", comp("width = '640'\n\theight\n=\n\"480\"")), .screens = 0, .compWidth = 640, .compHeight = 480},
        {.what = "the first of two equal attributes counts", .text = setup("", comp("width=\"1\" width=\"2\"")),
         .screens = 0, .compWidth = 1},
        {.what = "an attribute with an empty name is kept", .text = setup("", comp("=\"5\" width=\"7\"")), .screens = 0,
         .compWidth = 7},
        {.what = "the 32nd attribute is kept", .text = setup("", comp(dummyAttributes(31) + " width=\"640\"")),
         .screens = 0, .compWidth = 640},
        {.what = "the 33rd attribute is dropped", .text = setup("", comp(dummyAttributes(32) + " width=\"640\"")),
         .screens = 0},
        {.what = "a value holds > and a raw newline",
         .text = oneScreen(layer("Slice", common("a>b\nc") + square())), .slices = {{"a>b\nc", 1, true, kSquare}}},
        {.what = "values are entity-decoded",
         .text = oneScreen(layer("Slice", common("A&amp;B &#x263A;") + square())),
         .slices = {{"A&B \xE2\x98\xBA", 1, true, kSquare}}},
        {.what = "65 open elements and a self-closing tag are fine",
         .text = nested(1, "<ScreenSetup>", nested(64, "<a>", "<a/>")), .screens = 0},
        {.what = "an opening tag while 65 elements are open fails",
         .text = nested(1, "<ScreenSetup>", nested(64, "<a>", "<a>")), .ok = false, .screens = 0},
        {.what = "the limit counts open elements, not all of them",
         .text = repeat(65, "<a>") + repeat(65, "</a>") + "<ScreenSetup/>", .screens = 0},
        {.what = "no ScreenSetup fails", .text = "<XmlState><screens><Screen><layers>" + sliceA(), .ok = false,
         .screens = 0},
        {.what = "a UTF-16 text shows no ScreenSetup",
         .text = std::string(kUtf16Setup, sizeof kUtf16Setup - 1), .ok = false, .screens = 0},
    };
}

// Rows on what the elements mean once they are cut out. A generated name counts the slices kept so
// far plus one, over all kinds: after A and a dropped Mask comes "Slice 2", after a Slice and a
// Polygon "Slice 3". A closing point less than 0.001 from the first is removed only while more
// than three points are there. Coordinates must lie strictly between -1000000 and 1000000 as
// floats: 999999.99 rounds to 1000000 and its vertex is dropped, while -999999.9 becomes
// -999999.875 and stays.
std::vector<ReaderCase> elementCases() {
    return {
        {.what = "presetFile of a set-up file without screens",
         .text = "<ScreenSetup name=\"ScreenSetup\" presetFile=\"Show A\"><versionInfo/></ScreenSetup>", .screens = 0,
         .presetFile = "Show A"},
        {.what = "a later composition size overrides, a missing attribute keeps",
         .text = setup(screen(""), comp("width=\"10\" height=\"20\"") + comp("width=\"30\"")), .compWidth = 30,
         .compHeight = 20},
        {.what = "a Screen outside screens is not counted",
         .text = "<ScreenSetup><Screen><layers>" + sliceA() + "</layers></Screen></ScreenSetup>", .screens = 0},
        {.what = "DmxScreen is not a Screen",
         .text = setup("<DmxScreen><layers>" + layer("DmxSlice", common("D") + square()) + "</layers></DmxScreen>"),
         .screens = 0},
        {.what = "layers before the first Screen start nothing",
         .text = "<ScreenSetup><layers>" + layer("Slice", common("Early") + square()) + "</layers><screens>" +
                 screen(sliceA()) + "</screens></ScreenSetup>",
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "slices of the second screen have screen 2", .text = setup(screen("") + screen(sliceA())),
         .screens = 2, .slices = {{"A", 2, true, kSquare}}},
        {.what = "a Mask is dropped and takes no position",
         .text = oneScreen(sliceA() + layer("Mask", common("M") + square()) + layer("Slice", square())),
         .slices = {{"A", 1, true, kSquare}, {"Slice 2", 1, true, kSquare}}},
        {.what = "unnamed after two kept slices is number 3",
         .text = oneScreen(sliceA() + layer("Polygon", common("B") + square()) + layer("Slice", square())),
         .slices = {{"A", 1, true, kSquare}, {"B", 1, true, kSquare}, {"Slice 3", 1, true, kSquare}}},
        {.what = "an empty Name gives the generated name", .text = oneScreen(layer("Polygon", common("") + square())),
         .slices = {{"Polygon 1", 1, true, kSquare}}},
        {.what = "a self-closing slice has no outline and takes no position",
         .text = oneScreen("<Slice/>" + layer("Slice", square())), .slices = {{"Slice 1", 1, true, kSquare}}},
        {.what = "Name from default when there is no value",
         .text = oneScreen(layer("Slice", "<Params><Param name=\"Name\" default=\"D\"/></Params>" + square())),
         .slices = {{"D", 1, true, kSquare}}},
        {.what = "a Param without value or default is ignored",
         .text = oneScreen(layer("Slice", "<Params><Param name=\"Name\"/><Param name=\"Name\" value=\"Second\"/></Params>" +
                                              square())),
         .slices = {{"Second", 1, true, kSquare}}},
        {.what = "a second Name does not replace the first",
         .text = oneScreen(layer("Slice", common("First") + common("Second") + square())),
         .slices = {{"First", 1, true, kSquare}}},
        {.what = "a Name deeper than the slice's Params is not the slice's",
         .text = oneScreen(layer("Slice", "<Warper><Params><Param name=\"Name\" value=\"Deep\"/></Params></Warper>" +
                                              common("A") + square())),
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "a Param whose parent is not Params is ignored",
         .text = oneScreen(layer("Slice", "<Other><Param name=\"Name\" value=\"X\"/></Other>" + common("A") + square())),
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "Enabled texts",
         .text = oneScreen(layer("Slice", common("0", "0") + square()) + layer("Slice", common("false", "false") + square()) +
                           layer("Slice", common("False", "False") + square()) + layer("Slice", common("empty", "") + square()) +
                           layer("Slice", common("FALSE", "FALSE") + square()) + layer("Slice", common("no", "no") + square()) +
                           layer("Slice", common("1", "1") + square())),
         .slices = {{"0", 1, false, kSquare},
                    {"false", 1, false, kSquare},
                    {"False", 1, false, kSquare},
                    {"empty", 1, false, kSquare},
                    {"FALSE", 1, true, kSquare},
                    {"no", 1, true, kSquare},
                    {"1", 1, true, kSquare}}},
        {.what = "a second Enabled does not replace the first",
         .text = oneScreen(layer("Slice", common("A", "1") + common("B", "0") + square())),
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "a contour of 5 points wins over the rectangle",
         .text = oneScreen(layer("Polygon", common("P") + square() + contour({"0", "0", "8", "0", "9", "5", "8", "9", "0", "9"}))),
         .slices = {{"P", 1, true, {0, 0, 8, 0, 9, 5, 8, 9, 0, 9}}}},
        {.what = "a contour of 2 points gives way to the rectangle",
         .text = oneScreen(layer("Polygon", common("P") + contour({"0", "0", "8", "0"}) + square())),
         .slices = {{"P", 1, true, kSquare}}},
        {.what = "a repeated closing point within 0.001 is removed",
         .text = oneScreen(layer("Polygon", contour({"0", "0", "10", "0", "10", "10", "0", "10", "0.0009", "-0.0009"}))),
         .slices = {{"Polygon 1", 1, true, kSquare}}},
        {.what = "a closing point 0.001 away stays",
         .text = oneScreen(layer("Polygon", contour({"0", "0", "10", "0", "10", "10", "0", "10", "0.001", "0"}))),
         .slices = {{"Polygon 1", 1, true, {0, 0, 10, 0, 10, 10, 0, 10, 0.001f, 0}}}},
        {.what = "a rectangle closed on itself becomes a triangle",
         .text = oneScreen(layer("Slice", rect({"0", "0", "10", "0", "10", "10", "0", "0"}))),
         .slices = {{"Slice 1", 1, true, {0, 0, 10, 0, 10, 10}}}},
        {.what = "three points stay as read even when closed",
         .text = oneScreen(layer("Slice", rect({"0", "0", "10", "0", "0", "0"}))),
         .slices = {{"Slice 1", 1, true, {0, 0, 10, 0, 0, 0}}}},
        {.what = "only the first InputRect counts",
         .text = oneScreen(layer("Slice", square() + rect({"1", "1", "2", "1", "2", "2"}))),
         .slices = {{"Slice 1", 1, true, kSquare}}},
        {.what = "an InputRect deeper than the slice's children is not the slice's",
         .text = oneScreen(layer("Slice", "<Warper>" + rect({"1", "1", "2", "1", "2", "2"}) + "</Warper>" + square())),
         .slices = {{"Slice 1", 1, true, kSquare}}},
        {.what = "a self-closing InputRect takes no vertices and counts as met",
         .text = oneScreen(layer("Slice", "<InputRect/>" + vertices({"0", "0", "1", "0", "1", "1"}) + square())),
         .slices = {}},
        {.what = "a tag made self-closing by a / anywhere",
         .text = oneScreen(layer("Slice", "<InputRect / orientation=\"0\">" + vertices({"0", "0", "1", "0", "1", "1"}) +
                                              "</InputRect>" + square())),
         .slices = {}},
        {.what = "numbers: C rules, . as decimal point, out-of-range vertices ignored",
         .text = oneScreen(layer("Slice", "<InputRect>" +
                                              vertices({"abc", "1", " 12.5", "2", "1.5e1", "3", "0x10", "3,5", "1e7", "0",
                                                        "1000000", "0", "0", "-1000000", "999999.99", "0", "inf", "0", "0",
                                                        "nan", "1e39", "0", "-999999.9", "-0"}) +
                                              "<v x=\"5\"/><v y=\"5\"/></InputRect>")),
         .slices = {{"Slice 1", 1, true, {0, 1, 12.5f, 2, 15, 3, 16, 3, -999999.875f, 0}}}},
        {.what = "an element under layers inside an open slice starts nothing",
         .text = oneScreen(layer("Slice", common("A") + square() + "<layers>" + layer("Slice", common("Inner") + square()) +
                                              "</layers>")),
         .slices = {{"A", 1, true, kSquare}}},
        {.what = "a second top-level element is its own parent",
         .text = "<ScreenSetup><screens><Screen/></screens></ScreenSetup><layers>" + square() + "</layers>",
         .slices = {{"layers 1", 1, true, kSquare}}},
    };
}

// Reads one row's text and compares the whole set. An ASSERT that fails in here returns from this
// function only, so the calling loop still goes on to the remaining rows.
void check(const ReaderCase& c) {
    // Adds the row's description to each failure message below, which otherwise would not tell
    // which row failed.
    SCOPED_TRACE(c.what);
    fx::SliceSet set;
    // The set starts out filled with old values, so a successful read has to replace the path, the
    // generation and the slices. A reader that only appended would leave the "stale" slice in
    // front and fail the size check.
    set.sourcePath = "stale";
    set.generation = 9;
    set.slices.push_back({"stale", 1, true, kSquare});
    const bool ok = fx::parseAdvancedOutput(c.text, set);
    ASSERT_EQ(ok, c.ok);
    // A rejected text ends the check here; what the set holds after a failure is not part of these
    // tests.
    if (!ok) return;
    EXPECT_EQ(set.screenCount, c.screens);
    // Compared exactly, not within a tolerance: the sizes in the rows are small whole numbers,
    // which a float holds without rounding.
    EXPECT_EQ(set.compWidth, c.compWidth);
    EXPECT_EQ(set.compHeight, c.compHeight);
    EXPECT_EQ(set.presetFile, c.presetFile);
    // The reader gets text and no file, so it cannot know a path or a generation. It has to put
    // back the empty path and 0 instead of keeping the old ones.
    EXPECT_EQ(set.sourcePath, "");
    EXPECT_EQ(set.generation, 0);
    // Has to stop the check on a mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(set.slices.size(), c.slices.size());
    for (size_t i = 0; i < c.slices.size(); ++i) {
        SCOPED_TRACE("slice " + std::to_string(i));
        EXPECT_EQ(set.slices[i].name, c.slices[i].name);
        EXPECT_EQ(set.slices[i].screen, c.slices[i].screen);
        EXPECT_EQ(set.slices[i].enabled, c.slices[i].enabled);
        // Vector equality covers the number of points as well as each value. The floats must match
        // exactly, but a -0 read from the text still equals the 0 in the table.
        EXPECT_EQ(set.slices[i].points, c.slices[i].points);
    }
}

TEST(AdvancedOutputReader, ScanningSteps) {
    for (const ReaderCase& c : scanningCases()) check(c);
}

TEST(AdvancedOutputReader, ElementRules) {
    for (const ReaderCase& c : elementCases()) check(c);
}

// Feeds one vertex more than a list can hold. The surplus vertex is dropped without failing the
// read, and the first 256 stay in order.
TEST(AdvancedOutputReader, VertexListKeeps256Points) {
    std::string points;
    std::vector<float> expected;
    for (int i = 0; i < 257; ++i) {
        // Vertex i is (i, 2i + 1), so a lost, repeated or swapped vertex shows up in the
        // comparison. The last one kept is (255, 511); (256, 513) must be missing.
        points += "<v x=\"" + std::to_string(i) + "\" y=\"" + std::to_string(2 * i + 1) + "\"/>";
        if (i < 256) expected.insert(expected.end(), {float(i), float(2 * i + 1)});
    }
    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(oneScreen(layer("Polygon", "<InputContour><points>" + points + "</points></InputContour>")), set));
    ASSERT_EQ(set.slices.size(), 1u);
    EXPECT_EQ(set.slices[0].points, expected);
}

// One slice above the limit still reads successfully, and the surplus slice is left out.
TEST(AdvancedOutputReader, SetKeeps4096Slices) {
    std::string layers;
    // The slices have no Name, so each gets one from its position, and that makes visible which of
    // them were kept.
    for (int i = 0; i < 4097; ++i) layers += layer("Slice", square());
    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(oneScreen(layers), set));
    ASSERT_EQ(set.slices.size(), 4096u);
    // This name shows that the first 4096 were kept. Had an early slice been given up for the last
    // one, the names would not end with the matching position.
    EXPECT_EQ(set.slices.back().name, "Slice 4096");
}

// Both sides are std::string because a decoded text may hold a null byte, as for "&#0;", at which
// a plain C string would end.
struct EntityCase {
    std::string in;
    std::string out;
};

// Entities are decoded in one pass, so "&amp;amp;" gives "&amp;" and not "&". Code point 0x263A
// splits into the bits 0010, 011000 and 111010, which give the UTF-8 bytes E2 98 BA. Up to ten
// characters between "&" and ";" are decoded: "#x0000263A" has ten and works, "#x00000263A" has
// eleven and stays as text. A number above 0x10FFFF vanishes together with its entity, while an
// unknown name is left as written.
TEST(AdvancedOutputReader, EntityForms) {
    const EntityCase cases[] = {
        {"plain text", "plain text"},
        {"&amp;", "&"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&amp;amp;", "&amp;"},
        {"&#65;", "A"},
        {"&#x41;&#X41;", "AA"},
        {"&#x263A;", "\xE2\x98\xBA"},
        {"&#9786;", "\xE2\x98\xBA"},
        {"&#x7F;&#x80;", "\x7F\xC2\x80"},
        {"&#x7FF;&#x800;", "\xDF\xBF\xE0\xA0\x80"},
        {"&#xFFFF;&#x10000;", "\xEF\xBF\xBF\xF0\x90\x80\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"a&#x110000;b", "ab"},
        {"a&#xFFFFFFFF;b&#999999999;c", "abc"},
        {"&#99999999999;", "&#99999999999;"},
        {"&#0;", std::string(1, '\0')},
        {"&#x;", std::string(1, '\0')},
        {"&#65x;", "A"},
        {"&bogus;", "&bogus;"},
        {"&;", "&;"},
        {"&a;", "&a;"},
        {"&#;", "&#;"},
        {"a & b", "a & b"},
        {"&amp", "&amp"},
        {"&#x0000263A;", "\xE2\x98\xBA"},
        {"&#x00000263A;", "&#x00000263A;"},
        // The first "&" reaches the ";" of the second, so the whole run stays as it is.
        {"&&amp;", "&&amp;"},
    };
    for (const EntityCase& c : cases) {
        // The decoder takes a begin and an end pointer, so the length comes from the string's size
        // and not from a terminating null.
        EXPECT_EQ(fx::decodeEntities(c.in.data(), c.in.data() + c.in.size()), c.out) << c.in;
    }
}

}  // namespace
