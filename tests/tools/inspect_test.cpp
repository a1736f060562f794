// beadrun-inspect, the built program, run as a user would run it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "slices/file_system.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

namespace {

fx::test::CommandResult inspect(const std::string& args, const std::string& env = "") {
    return fx::test::runCommand(env + " '" + (fx::test::binaryDir() / "beadrun-inspect").string() + "' " + args +
                                " 2>/dev/null");
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(Inspect, SlicesOfARealFile) {
    FX_REQUIRE_FIXTURES();
    const fx::test::CommandResult r = inspect("--slices " + quoted(fx::test::fixturesDir() / "arena7_13_mask_shapeobject_umlaut.xml"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"ok\": true, \"compWidth\": 1920, \"compHeight\": 1080, \"screenCount\": 1, \"presetFile\": \"\", "
              "\"slices\": [{\"name\": \"Slice 2\", \"screen\": 1, \"enabled\": true, "
              "\"points\": [371, 176, 1920, 176, 1920, 1080, 371, 1080]}]}\n");
}

TEST(Inspect, NamesAndNumbersRoundTrip) {
    fx::test::TempDir dir;
    // Name: quote, backslash, control byte, zero byte, valid UTF-8 (U+00FC), a stray byte 0xFF,
    // and an encoded surrogate, which is not valid UTF-8.
    const auto file = dir.write("t.xml",
        "<ScreenSetup presetFile=\"Show &quot;1&quot;\"><CurrentCompositionTextureSize width=\"nan\" height=\"-1e39\"/>"
        "<screens><Screen/><Screen><layers><Slice><Params><Param name=\"Name\" value=\"a&quot;b\\c&#1;&#0;\xC3\xBC\xFF&#xD800;\"/>"
        "<Param name=\"Enabled\" value=\"0\"/></Params><InputRect><v x=\"0.1\" y=\"123456.789\"/><v x=\"-2.5\" y=\"1e-5\"/>"
        "<v x=\"3\" y=\"4\"/></InputRect></Slice></layers></Screen></screens></ScreenSetup>");
    const fx::test::CommandResult r = inspect("--slices " + quoted(file));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"ok\": true, \"compWidth\": NaN, \"compHeight\": -Infinity, \"screenCount\": 2, \"presetFile\": \"Show \\\"1\\\"\", "
              "\"slices\": [{\"name\": \"a\\\"b\\\\c\\u0001\\u0000\xC3\xBC\\udcff\\udced\\udca0\\udc80\", \"screen\": 2, \"enabled\": false, "
              "\"points\": [0.100000001, 123456.789, -2.5, 9.99999975e-06, 3, 4]}]}\n");
}

// The UTF-8 form of code point cp.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The bytes of the JSON string that starts with the quote at text[at], as a JSON reader followed
// by Python's str.encode("utf-8", "surrogateescape") gets them: U+DC80..U+DCFF give back the byte
// 0x80..0xFF, a surrogate pair its code point, every other code point its UTF-8 form. False for
// what that encoding refuses (any other lone surrogate) and for malformed escapes.
bool surrogateescapeBytes(const std::string& text, size_t at, std::string* bytes) {
    if (at >= text.size() || text[at] != '"') return false;
    auto hex4 = [&](size_t k, uint32_t* v) {
        if (k + 4 > text.size()) return false;
        *v = 0;
        for (size_t i = k; i < k + 4; ++i) {
            const char c = text[i];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            *v = *v * 16 + uint32_t(d);
        }
        return true;
    };
    bytes->clear();
    for (size_t i = at + 1; i < text.size();) {
        const char c = text[i];
        if (c == '"') return true;
        if (c != '\\') {
            *bytes += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) return false;
        const char e = text[i + 1];
        const char* simple = "\"\\/bfnrt";
        const char* to = "\"\\/\b\f\n\r\t";
        if (const char* k = std::strchr(simple, e); k && e) {
            *bytes += to[k - simple];
            i += 2;
            continue;
        }
        uint32_t cp = 0;
        if (e != 'u' || !hex4(i + 2, &cp)) return false;
        i += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u' && hex4(i + 2, &low) && low >= 0xDC00 &&
                low <= 0xDFFF) {
                appendUtf8(*bytes, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                i += 6;
                continue;
            }
            return false;
        }
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            *bytes += char(cp - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        } else {
            appendUtf8(*bytes, cp);
        }
    }
    return false;
}

// Every byte of text belongs to a valid UTF-8 sequence (shortest form, no surrogates).
bool validUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
        const unsigned c = b(i);
        size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n == 0) return false;
        uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            if ((b(i + k) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b(i + k) & 0x3F);
        }
        if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n;
    }
    return true;
}

TEST(Inspect, NamesWithInvalidUtf8ComeBackByteForByte) {
    // Each name as written in the file and the bytes the reader makes of it: &#xD800; decodes to
    // ED A0 80 (an encoded surrogate, not valid UTF-8), 0xFF is a raw byte that is never valid,
    // E2 82 is a sequence cut short; valid UTF-8 around them must stay as it is.
    const struct {
        std::string inFile;
        std::string bytes;
    } cases[] = {
        {"a&#xD800;b", "a\xED\xA0\x80" "b"},
        {"\xFF", "\xFF"},
        {"&#xD800;\xFF\xC3\xBC\xE2\x82!", "\xED\xA0\x80\xFF\xC3\xBC\xE2\x82!"},
        {"\xE2\x82\xAC &#x1F600; q&quot;", "\xE2\x82\xAC \xF0\x9F\x98\x80 q\""},
    };
    for (const auto& c : cases) {
        fx::test::TempDir dir;
        const auto file = dir.write("t.xml",
            "<ScreenSetup><CurrentCompositionTextureSize width=\"100\" height=\"100\"/><screens><Screen><layers>"
            "<Slice><Params><Param name=\"Name\" value=\"" + c.inFile +
            "\"/></Params><InputRect><v x=\"0\" y=\"0\"/><v x=\"1\" y=\"0\"/><v x=\"1\" y=\"1\"/></InputRect>"
            "</Slice></layers></Screen></screens></ScreenSetup>");
        const fx::test::CommandResult r = inspect("--slices " + quoted(file));
        ASSERT_EQ(r.status, 0) << c.inFile;
        EXPECT_TRUE(validUtf8(r.out)) << r.out;
        const size_t key = r.out.find("\"name\": ");
        ASSERT_NE(key, std::string::npos) << r.out;
        std::string bytes;
        ASSERT_TRUE(surrogateescapeBytes(r.out, key + 8, &bytes)) << r.out;
        EXPECT_EQ(bytes, c.bytes) << r.out;
    }
}

TEST(Inspect, SurrogateescapeDecodingOfTheTestItself) {
    std::string b;
    ASSERT_TRUE(surrogateescapeBytes(R"("a\u00fc\udcff\ud83d\ude00\"\\\n")", 0, &b));
    EXPECT_EQ(b, "a\xC3\xBC\xFF\xF0\x9F\x98\x80\"\\\n");
    EXPECT_FALSE(surrogateescapeBytes(R"("\udc7f")", 0, &b)) << "not a surrogateescape byte";
    EXPECT_FALSE(surrogateescapeBytes(R"("\ud800")", 0, &b)) << "a lone high surrogate";
    // The old form of an invalid byte reads back as a different character, not as the byte.
    ASSERT_TRUE(surrogateescapeBytes(R"("\u00ff")", 0, &b));
    EXPECT_EQ(b, "\xC3\xBF");
    EXPECT_TRUE(validUtf8("a\xC3\xBC\xF0\x9F\x98\x80"));
    EXPECT_FALSE(validUtf8("\xED\xA0\x80"));
    EXPECT_FALSE(validUtf8("\xFF"));
    EXPECT_FALSE(validUtf8("\xE2\x82"));
}

TEST(Inspect, UnreadableFileAndUsage) {
    fx::test::TempDir dir;
    const fx::test::CommandResult missing = inspect("--slices " + quoted(dir.path() / "missing.xml"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out,
              "{\"ok\": false, \"compWidth\": 0, \"compHeight\": 0, \"screenCount\": 0, \"presetFile\": \"\", \"slices\": []}\n");
    EXPECT_EQ(inspect("").status, 2);
    EXPECT_EQ(inspect("--slices").status, 2);
    EXPECT_EQ(inspect("--bogus x").status, 2);
}

TEST(Inspect, DiscoverShowsTheChoiceAndItsStamp) {
    fx::test::TempDir home;
    const auto setup = home.write("Documents/Resolume Arena/Preferences/AdvancedOutput.xml", "<ScreenSetup/>            ");
    const fx::test::CommandResult r = inspect("--discover", "HOME=" + quoted(home.path()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"path\": \"" + setup.string() + "\", \"stamp\": " + std::to_string(fx::fileStamp(setup.string())) + "}\n");

    fx::test::TempDir empty;
    EXPECT_EQ(inspect("--discover", "HOME=" + quoted(empty.path())).out, "{\"path\": \"\", \"stamp\": 0}\n");
}

}  // namespace
