// The Documents folder and discovery under Wine. Each test points the user's "Personal" shell
// folder somewhere for its duration (see ScopedDocumentsFolder), so this program's tests hold one
// CTest resource lock.
#include "slices/advanced_output.h"
#include "slices/discovery.h"
#include "slices/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_env.h"
#include "tests/windows/win_test_util.h"

namespace {

using fx::wintest::ScopedDocumentsFolder;
using fx::wintest::ScopedEnv;
using fx::wintest::WideTempDir;
using fx::wintest::toUtf8;

TEST(WindowsDocumentsFolder, IsTheKnownFolderInUtf8) {
    WideTempDir dir;
    const std::filesystem::path docs = dir.path() / L"Dokumente \u00c4\u00d6\u00dc \U0001F39B";
    std::filesystem::create_directory(docs);
    ScopedDocumentsFolder redirect(docs.wstring());
    ASSERT_TRUE(redirect.ok());
    EXPECT_EQ(fx::documentsFolder(), toUtf8(docs));
}

TEST(WindowsDocumentsFolder, FallsBackToTheProfileFolder) {
    ScopedDocumentsFolder none(L"");  // SHGetKnownFolderPath now fails
    ASSERT_TRUE(none.ok());
    struct Case {
        std::wstring profile;
        std::string expected;
    };
    const std::wstring long1023 = L"C:\\" + std::wstring(1020, L'p');
    const Case cases[] = {
        {L"C:\\Users\\J\u00fcrgen \U0001F39B", "C:\\Users\\J\u00fcrgen \U0001F39B\\Documents"},
        {L"C:\\Users\\Ana\\", "C:\\Users\\Ana\\Documents"},
        // 1023 wide characters still fit the 1024-character buffer with its terminator.
        {long1023, "C:\\" + std::string(1020, 'p') + "\\Documents"},
        // One more does not: no folder rather than a cut path.
        {long1023 + L"q", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv profile(L"USERPROFILE", c.profile);
        EXPECT_EQ(fx::documentsFolder(), c.expected) << c.profile.size() << " characters";
    }
    {
        ScopedEnv profile(L"USERPROFILE", L"");
        SetEnvironmentVariableW(L"USERPROFILE", nullptr);
        EXPECT_EQ(fx::documentsFolder(), "");
    }
}

// The host's layout under a Documents folder with a non-ASCII name, filled with real host files.
class WindowsDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        FX_REQUIRE_FIXTURES();
        docs = dir.path() / L"Dokumente \u00c4";
        std::filesystem::create_directory(docs);
        redirect = std::make_unique<ScopedDocumentsFolder>(docs.wstring());
        ASSERT_TRUE(redirect->ok());
        ASSERT_EQ(fx::documentsFolder(), toUtf8(docs));
    }
    // Copies a fixture to a place below the Documents folder with the given write time.
    std::string install(const char* fixture, const std::string& relative, uint64_t ticks) {
        const std::string bytes = fx::test::readFile(fx::test::fixturesDir() / fixture);
        EXPECT_FALSE(bytes.empty()) << fixture;
        const auto p = dir.write(toUtf8(std::filesystem::path(L"Dokumente \u00c4")) + "/" + relative, bytes);
        EXPECT_TRUE(fx::wintest::setWriteTime(p, ticks));
        return toUtf8(p);
    }
    WideTempDir dir;
    std::filesystem::path docs;
    std::unique_ptr<ScopedDocumentsFolder> redirect;
};

// Write times in 100 ns units since 1601: the set-up file, then two presets a day apart.
constexpr uint64_t kSetupTime = 133000000000000000ull;
constexpr uint64_t kDay = 864000000000ull;

TEST_F(WindowsDiscovery, FollowsTheNamedPreset) {
    install("prefs_presetfile_only_arena7_13.xml", "Resolume Arena/Preferences/AdvancedOutput.xml", kSetupTime);
    const std::string named =
        install("arena7_13_4screens_polygons_disabled.xml", "Resolume Arena/Presets/Advanced Output/2 Faces.xml", kSetupTime + kDay);
    install("arena7_13_mask_shapeobject_umlaut.xml", "Resolume Arena/Presets/Advanced Output/Decke Fl\u00e4che.xml",
            kSetupTime + 2 * kDay);

    fx::DiscoveryMemory memory;
    const fx::PresetChoice choice = fx::choosePresetFile("", memory);
    EXPECT_EQ(choice.path, toUtf8(docs) + "\\Resolume Arena\\Presets\\Advanced Output\\2 Faces.xml");
    EXPECT_EQ(choice.path, named);
    EXPECT_EQ(choice.stamp, static_cast<int64_t>(kSetupTime + kDay));

    std::string text;
    ASSERT_TRUE(fx::readWholeFile(choice.path, text, fx::kMaxPresetFileBytes));
    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(text, set));
    EXPECT_EQ(set.screenCount, 4);
}

TEST_F(WindowsDiscovery, TheNewestPresetWinsUnderItsNonAsciiName) {
    // This set-up file names a preset that does not exist, so the newest preset is taken.
    install("prefs_presetfile_only_arena7_21.xml", "Resolume Arena/preferences/AdvancedOutput.xml", kSetupTime);
    install("arena7_13_4screens_polygons_disabled.xml", "Resolume Arena/Presets/Advanced Output/2 Faces.xml", kSetupTime + kDay);
    const std::string newest = install("arena7_13_mask_shapeobject_umlaut.xml",
                                       "Resolume Arena/Presets/Advanced Output/Decke Fl\u00e4che.xml", kSetupTime + 2 * kDay);

    fx::DiscoveryMemory memory;
    const fx::PresetChoice choice = fx::choosePresetFile("", memory);
    EXPECT_EQ(choice.path, toUtf8(docs) + "\\Resolume Arena\\Presets\\Advanced Output\\Decke Fl\u00e4che.xml");
    EXPECT_EQ(choice.path, newest);
    EXPECT_EQ(choice.stamp, static_cast<int64_t>(kSetupTime + 2 * kDay));

    std::string text;
    ASSERT_TRUE(fx::readWholeFile(choice.path, text, fx::kMaxPresetFileBytes));
    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(text, set));
    EXPECT_EQ(set.screenCount, 1);
    ASSERT_FALSE(set.slices.empty());
    EXPECT_EQ(set.slices[0].name, "Slice 2");
}

TEST_F(WindowsDiscovery, AnExplicitNonAsciiPathIsUsedUnchanged) {
    const std::string path = install("arena7_13_mask_shapeobject_umlaut.xml", "Eigene \U0001F39B/Decke Fl\u00e4che.xml", kSetupTime);
    fx::DiscoveryMemory memory;
    const fx::PresetChoice choice = fx::choosePresetFile(path, memory);
    EXPECT_EQ(choice.path, path);
    EXPECT_EQ(choice.stamp, static_cast<int64_t>(kSetupTime));
}

}  // namespace
