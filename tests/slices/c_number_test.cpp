// Numbers from host files read the same under a process locale with a comma decimal separator.
#include "slices/c_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "slices/advanced_output.h"
#include "tests/support/test_env.h"

namespace {

// Sets LC_NUMERIC to a locale whose decimal separator is a comma for the life of the object,
// generating one into a temporary folder when none is installed and localedef is at hand.
class CommaLocale {
public:
    CommaLocale() {
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = old ? old : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
            if (trySet(name)) return;
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            ::setenv("LOCPATH", dir_.path().c_str(), 1);
            usedLocPath_ = true;
            trySet("de_DE.UTF-8");
        }
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (usedLocPath_) ::unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    bool trySet(const char* name) {
        if (!std::setlocale(LC_NUMERIC, name)) return false;
        if (std::localeconv()->decimal_point[0] == ',') return active_ = true;
        std::setlocale(LC_NUMERIC, saved_.c_str());
        return false;
    }
    fx::test::TempDir dir_;
    std::string saved_;
    bool active_ = false;
    bool usedLocPath_ = false;
};

struct NumberCase {
    const char* text;
    double value;
};

TEST(CNumber, CommaLocaleDoesNotChangeTheReading) {
    CommaLocale locale;
    if (!locale.active()) {
        if (fx::test::ciMode()) FAIL() << "no locale with a comma decimal separator could be set";
        GTEST_SKIP() << "no locale with a comma decimal separator";
    }
    // The process conversion really is affected, or this test would prove nothing.
    ASSERT_EQ(std::strtod("3434.07", nullptr), 3434.0);

    const NumberCase cases[] = {
        {"3434.07373046875", 3434.07373046875},
        {"-0.000244140625", -0.000244140625},
        {"  \t12.5", 12.5},
        {"+1e3", 1000.0},
        {"1.5E-1x", 0.15},
        {".5", 0.5},
        {"3,5", 3.0},
        {"-0x1.8p1", -3.0},
        {"0x10", 16.0},
        {"abc", 0.0},
        {"", 0.0},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(fx::parseCDouble(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(fx::parseCDouble("inf")));
    EXPECT_TRUE(std::isinf(fx::parseCDouble("-Infinity")));
    EXPECT_TRUE(std::isinf(fx::parseCDouble("1e400")));
    EXPECT_TRUE(std::isnan(fx::parseCDouble("nan")));

    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(
        "<ScreenSetup><CurrentCompositionTextureSize width=\"1920.5\" height=\"1080.25\"/><screens><Screen><layers><Slice>"
        "<InputRect><v x=\"0.5\" y=\"0.25\"/><v x=\"10.75\" y=\"0.25\"/><v x=\"10.75\" y=\"9.5\"/></InputRect>"
        "</Slice></layers></Screen></screens></ScreenSetup>",
        set));
    EXPECT_EQ(set.compWidth, 1920.5f);
    EXPECT_EQ(set.compHeight, 1080.25f);
    ASSERT_EQ(set.slices.size(), 1u);
    EXPECT_EQ(set.slices[0].points, (std::vector<float>{0.5f, 0.25f, 10.75f, 0.25f, 10.75f, 9.5f}));
}

}  // namespace
