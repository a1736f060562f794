// Numbers from host files under Windows: the C99 forms read as the C conversion reads them, and a
// host that switched its C run time (ucrtbase.dll, which a Visual C++ host uses) to a locale with a
// comma decimal separator does not change the reading.
#include "slices/c_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "tests/support/test_env.h"
#include "tests/windows/win_test_util.h"

namespace {

using SetLocaleFn = char*(__cdecl*)(int, const char*);
using StrtodFn = double(__cdecl*)(const char*, char**);

// The host's C run time switched to a comma locale for the life of the object.
class HostCommaLocale {
public:
    HostCommaLocale() {
        ucrt_ = LoadLibraryA("ucrtbase.dll");
        if (!ucrt_) return;
        setLocale_ = reinterpret_cast<SetLocaleFn>(reinterpret_cast<void*>(GetProcAddress(ucrt_, "setlocale")));
        strtod_ = reinterpret_cast<StrtodFn>(reinterpret_cast<void*>(GetProcAddress(ucrt_, "strtod")));
        if (!setLocale_ || !strtod_) return;
        if (const char* old = setLocale_(LC_ALL, nullptr)) saved_ = old;
        for (const char* name : {"de-DE", "German_Germany.1252", "fr-FR", "German"})
            if (setLocale_(LC_ALL, name) && strtod_("3434.07", nullptr) == 3434.0) {
                active_ = true;
                return;
            }
    }
    ~HostCommaLocale() {
        if (setLocale_) setLocale_(LC_ALL, saved_.c_str());
    }
    bool active() const { return active_; }

private:
    HMODULE ucrt_ = nullptr;
    SetLocaleFn setLocale_ = nullptr;
    StrtodFn strtod_ = nullptr;
    std::string saved_ = "C";
    bool active_ = false;
};

struct NumberCase {
    const char* text;
    double value;
};

// Worked out from the C99 rules of strtod: longest accepted prefix, "." as the decimal point.
const NumberCase kCases[] = {
    {"3434.07373046875", 3434.07373046875},
    {"-0.000244140625", -0.000244140625},
    {"  \t12.5", 12.5},
    {"+1e3", 1000.0},
    {"1.5E-1x", 0.15},
    {"3,5", 3.0},
    {"0x10", 16.0},
    {"-0x1.8p1", -3.0},
    {"abc", 0.0},
    {"", 0.0},
};

void expectCReading() {
    for (const NumberCase& c : kCases) EXPECT_EQ(fx::parseCDouble(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(fx::parseCDouble("inf")));
    EXPECT_TRUE(std::isinf(fx::parseCDouble("-Infinity")));
    EXPECT_LT(fx::parseCDouble("-Infinity"), 0.0);
    EXPECT_TRUE(std::isnan(fx::parseCDouble("nan")));
    EXPECT_TRUE(std::isinf(fx::parseCDouble("1e999")));
}

TEST(WindowsCNumber, ReadsTheC99Forms) { expectCReading(); }

TEST(WindowsCNumber, AHostCommaLocaleDoesNotChangeTheReading) {
    HostCommaLocale locale;
    if (!locale.active()) {
        if (fx::test::ciMode()) FAIL() << "ucrtbase.dll could not be switched to a comma locale";
        GTEST_SKIP() << "ucrtbase.dll could not be switched to a comma locale";
    }
    expectCReading();
}

}  // namespace
