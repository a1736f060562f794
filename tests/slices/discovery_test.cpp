// Preset discovery over real temporary folders with HOME pointing at them.
#include "slices/discovery.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "slices/file_system.h"
#include "slices/fs_read.h"
#include "tests/slices/home_folder.h"
#include "tests/slices/reader_test_util.h"
#include "tests/support/read_on_a_thread.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using fx::test::HomeFolder;

// A set-up file that describes one screen itself.
std::string setupWithScreens(const std::string& presetFile = "") {
    // Without a name the attribute is left out altogether, which is a different text from one with
    // an empty presetFile.
    const std::string attr = presetFile.empty() ? "" : " presetFile=\"" + presetFile + "\"";
    return "<ScreenSetup name=\"ScreenSetup\"" + attr + "><screens><Screen><layers>" +
           fx::test::layer("Slice", fx::test::square()) + "</layers></Screen></screens></ScreenSetup>\n";
}
// A set-up file with a preset name and no screens of its own, which is the form that makes
// discovery look for the named preset.
std::string setupNaming(const std::string& presetFile) {
    return "<?xml version=\"1.0\"?>\n<ScreenSetup name=\"ScreenSetup\" presetFile=\"" + presetFile + "\"><versionInfo/></ScreenSetup>\n";
}
// Serves as content for set-up files and presets alike wherever only place and time stamp are to
// decide the choice.
const std::string kPreset = setupWithScreens();

// The empty path asks for a search. The caller keeps the memory, so several calls within one test
// see what the earlier ones remembered.
fx::PresetChoice choose(fx::DiscoveryMemory& memory) { return fx::choosePresetFile("", memory); }

// Either slash at the end of the first part counts as a separator on every system, so none is
// added after it. An empty first part adds none either, but an empty second part still leaves the
// separator at the end.
TEST(Discovery, JoinPath) {
    const std::string sep(1, fx::kPathSeparator);
    EXPECT_EQ(fx::joinPath("", "b"), "b");
    EXPECT_EQ(fx::joinPath("a/", "b"), "a/b");
    EXPECT_EQ(fx::joinPath("a\\", "b"), "a\\b");
    EXPECT_EQ(fx::joinPath("a", "b"), "a" + sep + "b");
    EXPECT_EQ(fx::joinPath("a", ""), "a" + sep);
}

TEST(Discovery, DocumentsFolderFollowsHome) {
    HomeFolder home;
    EXPECT_EQ(fx::documentsFolder(), (home.path() / "Documents").string());
    ::unsetenv("HOME");
    // Without HOME there is no folder to name, and the result is empty rather than a relative
    // "Documents".
    EXPECT_EQ(fx::documentsFolder(), "");
}

// A path given by the user switches the search off: the named file is older than the set-up file
// (50 against 100) and is still taken.
TEST(Discovery, ExplicitPathIsUsedUnchanged) {
    HomeFolder home;
    HomeFolder::put(home.setupFile(), kPreset, 100);
    fx::DiscoveryMemory memory;
    const fs::path named = HomeFolder::put(home.path() / "elsewhere" / "mine.xml", kPreset, 50);
    EXPECT_EQ(fx::choosePresetFile(named.string(), memory).path, named.string());
    EXPECT_EQ(fx::choosePresetFile(named.string(), memory).stamp, fx::fileStamp(named.string()));
    const auto missing = fx::choosePresetFile("no such file", memory);
    EXPECT_EQ(missing.path, "no such file");
    // A named file that is missing keeps its path and gets stamp 0; there is no falling back to
    // the set-up file that does exist.
    EXPECT_EQ(missing.stamp, 0);
    // Still the initial value, so calls with a named path leave the memory of the search
    // untouched.
    EXPECT_EQ(memory.setupStamp, -1);
}

// An empty path tells "nothing found" apart from a chosen file that is missing, since both have
// stamp 0.
TEST(Discovery, NothingFound) {
    HomeFolder home;
    fx::DiscoveryMemory memory;
    const auto c = choose(memory);
    EXPECT_EQ(c.path, "");
    EXPECT_EQ(c.stamp, 0);
}

// All files of a row carry the same stamp, so only the search order can decide. The host folder is
// the outer order and the spelling of the preferences folder the inner one: "Resolume Arena" with
// lower-case preferences comes before "Resolume Arena 7" with Preferences.
TEST(Discovery, HostFolderAndPreferencesOrder) {
    struct Layout {
        const char* what;
        std::vector<std::pair<const char*, const char*>> present;  // host, preferences folder
        std::pair<const char*, const char*> expected;
    };
    const Layout layouts[] = {
        {"Arena before Avenue", {{"Resolume Avenue", "Preferences"}, {"Resolume Arena", "Preferences"}}, {"Resolume Arena", "Preferences"}},
        {"Arena 7 before Avenue", {{"Resolume Avenue", "Preferences"}, {"Resolume Arena 7", "Preferences"}}, {"Resolume Arena 7", "Preferences"}},
        {"lower-case preferences is found", {{"Resolume Avenue", "preferences"}}, {"Resolume Avenue", "preferences"}},
        {"Preferences before preferences", {{"Resolume Arena", "preferences"}, {"Resolume Arena", "Preferences"}}, {"Resolume Arena", "Preferences"}},
        {"an earlier host wins over the preferences spelling", {{"Resolume Arena 7", "Preferences"}, {"Resolume Arena", "preferences"}}, {"Resolume Arena", "preferences"}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        // Each row gets its own home and its own memory, so neither files nor a remembered choice
        // carry over from the row before.
        HomeFolder home;
        for (const auto& [host, prefs] : l.present) HomeFolder::put(home.setupFile(host, prefs), kPreset, 100);
        fx::DiscoveryMemory memory;
        const auto c = choose(memory);
        const fs::path expected = home.setupFile(l.expected.first, l.expected.second);
        EXPECT_EQ(c.path, expected.string());
        EXPECT_EQ(c.stamp, fx::fileStamp(expected.string()));
        // Missing files have stamp 0, so the comparison above would also hold for two missing
        // files; this rules that out.
        EXPECT_NE(c.stamp, 0);
    }
}

// The preset is older than the set-up file, 100 against 200, so it can only be chosen through the
// name inside the set-up file and not as the newest file.
TEST(Discovery, RealSetupFileFollowedToItsNamedPreset) {
    FX_REQUIRE_FIXTURES();
    HomeFolder home;
    HomeFolder::put(home.setupFile(), fx::test::readFile(fx::test::fixturesDir() / "prefs_presetfile_only_arena7_13.xml"), 200);
    const fs::path preset = HomeFolder::put(home.presetFolder() / "2 Faces.xml",
                                            fx::test::readFile(fx::test::fixturesDir() / "arena7_13_4screens_polygons_disabled.xml"), 100);
    fx::DiscoveryMemory memory;
    auto c = choose(memory);
    EXPECT_EQ(c.path, preset.string());
    EXPECT_EQ(c.stamp, fx::fileStamp(preset.string()));
    // The memory holds both the set-up file that was read and the preset it led to, which lets the
    // next calls go to the preset without reading the set-up file again.
    EXPECT_EQ(memory.setupPath, home.setupFile().string());
    EXPECT_EQ(memory.choice, preset.string());

    // The named preset changes, the set-up file does not: the remembered choice, with the new stamp.
    HomeFolder::touch(preset, 300);
    c = choose(memory);
    EXPECT_EQ(c.path, preset.string());
    EXPECT_EQ(c.stamp, fx::fileStamp(preset.string()));

    // The named preset is deleted: the remembered path with stamp 0, not the set-up file.
    fs::remove(preset);
    c = choose(memory);
    EXPECT_EQ(c.path, preset.string());
    EXPECT_EQ(c.stamp, 0);
}

// This set-up file names a preset that is not in the preset folder. The choice is then the set-up
// file itself, with its own stamp.
TEST(Discovery, RealDanglingPresetNameKeepsTheSetupFile) {
    FX_REQUIRE_FIXTURES();
    HomeFolder home;
    const fs::path setup =
        HomeFolder::put(home.setupFile(), fx::test::readFile(fx::test::fixturesDir() / "prefs_presetfile_only_arena7_21.xml"), 200);
    fx::DiscoveryMemory memory;
    const auto c = choose(memory);
    EXPECT_EQ(c.path, setup.string());
    EXPECT_EQ(c.stamp, fx::fileStamp(setup.string()));
}

// A preset name counts only as a plain file name. Separators of either kind and a drive colon rule
// it out on every system, and the set-up file stays the choice.
TEST(Discovery, PresetNamesThatCouldLeaveTheFolderAreIgnored) {
    for (const char* name : {"..\\Show A", "../Show A", "C:Show A", "sub/Show A"}) {
        SCOPED_TRACE(name);
        HomeFolder home;
        const fs::path setup = HomeFolder::put(home.setupFile(), setupNaming(name), 200);
        // A file at the very path the name would join to, older than the set-up file.
        HomeFolder::put(home.presetFolder() / (std::string(name) + ".xml"), kPreset, 100);
        // A second bait: a reader that cut the name down to its last part, "Show A", would find
        // this file. At 100 against 200 it cannot win as the newest file either.
        HomeFolder::put(home.presetFolder() / "Show A.xml", kPreset, 100);
        fx::DiscoveryMemory memory;
        EXPECT_EQ(choose(memory).path, setup.string());
    }
}

TEST(Discovery, SetupWithScreensIgnoresItsPresetFile) {
    HomeFolder home;
    const fs::path setup = HomeFolder::put(home.setupFile(), setupWithScreens("Show A"), 200);
    // The named preset does exist, so the set-up file is chosen because of its own screens and not
    // because the name leads nowhere.
    HomeFolder::put(home.presetFolder() / "Show A.xml", kPreset, 100);
    fx::DiscoveryMemory memory;
    EXPECT_EQ(choose(memory).path, setup.string());
}

// The set-up file is the first candidate, and a preset replaces it only with a strictly later
// stamp. The stamps move between the calls while the memory stays the same, so presets have to be
// compared afresh each time.
TEST(Discovery, NewestPresetWinsAndTiesKeepTheEarlierChoice) {
    HomeFolder home;
    const fs::path setup = HomeFolder::put(home.setupFile(), kPreset, 100);
    const fs::path tie = HomeFolder::put(home.presetFolder() / "tie.xml", kPreset, 100);
    fx::DiscoveryMemory memory;
    EXPECT_EQ(choose(memory).path, setup.string()) << "a preset written at the same moment";

    const fs::path newer = HomeFolder::put(home.presetFolder() / "newer.xml", kPreset, 150);
    auto c = choose(memory);
    EXPECT_EQ(c.path, newer.string());
    EXPECT_EQ(c.stamp, fx::fileStamp(newer.string()));

    HomeFolder::touch(setup, 200);
    EXPECT_EQ(choose(memory).path, setup.string()) << "the touched set-up file is newest again";

    // Two presets written at the same moment, both newer: the first listed wins.
    HomeFolder::touch(tie, 300);
    HomeFolder::touch(newer, 300);
    // The order in which a folder lists its files is not fixed, so the expected winner is taken
    // from the listing itself. This relies on an unchanged folder being listed in the same order
    // twice.
    const auto listed = fx::listFiles(home.presetFolder().string(), ".xml");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(choose(memory).path, (home.presetFolder() / listed[0]).string());
}

// The folder (400) and the text file (500) are both newer than Show.XML (150), so either would win
// if it were counted.
TEST(Discovery, CapitalExtensionCountsAndFoldersDoNot) {
    HomeFolder home;
    HomeFolder::put(home.setupFile(), kPreset, 100);
    const fs::path capital = HomeFolder::put(home.presetFolder() / "Show.XML", kPreset, 150);
    // Has the right extension, so only the fact that it is a folder can keep it out of the list.
    fs::create_directories(home.presetFolder() / "Folder.xml");
    HomeFolder::touch(home.presetFolder() / "Folder.xml", 400);
    HomeFolder::put(home.presetFolder() / "notes.txt", kPreset, 500);
    fx::DiscoveryMemory memory;
    EXPECT_EQ(choose(memory).path, capital.string());
    EXPECT_EQ(fx::listFiles(home.presetFolder().string(), ".xml"), std::vector<std::string>{"Show.XML"});
}

TEST(Discovery, ListingStopsAt2000Names) {
    HomeFolder home;
    HomeFolder::put(home.setupFile(), kPreset, 100);
    // Stamp 1000 + i ties the age to the number in the name, and all of them are newer than the
    // set-up file at 100.
    for (int i = 0; i < 2500; ++i) HomeFolder::put(home.presetFolder() / ("p" + std::to_string(i) + ".xml"), "", 1000 + i);
    const auto listed = fx::listFiles(home.presetFolder().string(), ".xml");
    ASSERT_EQ(listed.size(), 2000u);
    // The newest of the listed ones wins, whatever the newest on disk.
    int newest = -1;
    // Skips the leading "p"; stoi stops at the dot, so "p1234.xml" gives 1234.
    for (const std::string& name : listed) newest = std::max(newest, std::stoi(name.substr(1)));
    fx::DiscoveryMemory memory;
    EXPECT_EQ(choose(memory).path, (home.presetFolder() / ("p" + std::to_string(newest) + ".xml")).string());
}

// Both presets are older than the set-up file, so each choice can only come from the name in it.
// That makes the choice show which version of the set-up file was last read.
TEST(Discovery, SetupFileIsNotReadAgainWhileUnchanged) {
    HomeFolder home;
    const fs::path setup = HomeFolder::put(home.setupFile(), setupNaming("Show A"), 200);
    const fs::path show = HomeFolder::put(home.presetFolder() / "Show A.xml", kPreset, 100);
    HomeFolder::put(home.presetFolder() / "Show B.xml", kPreset, 100);
    fx::DiscoveryMemory memory;
    EXPECT_EQ(choose(memory).path, show.string());
    // New content, same stamp: the remembered choice stands.
    HomeFolder::put(setup, setupNaming("Show B"), 200);
    EXPECT_EQ(choose(memory).path, show.string());
    // A new stamp: read again.
    HomeFolder::touch(setup, 201);
    EXPECT_EQ(choose(memory).path, (home.presetFolder() / "Show B.xml").string());
}

// Follows one preset through both ways of being chosen. At 100 against 200 it is neither newest
// nor remembered by name; at 300 it wins as the newest; at 100 against 250 it is older again, but
// the new stamp of the set-up file has it read once more, and now the name leads to an existing
// file.
TEST(Discovery, NamedPresetCreatedLaterIsFollowedOnlyAfterTheSetupChanges) {
    HomeFolder home;
    const fs::path setup = HomeFolder::put(home.setupFile(), setupNaming("Show A"), 200);
    fx::DiscoveryMemory memory;
    EXPECT_EQ(choose(memory).path, setup.string());
    const fs::path show = HomeFolder::put(home.presetFolder() / "Show A.xml", kPreset, 100);
    EXPECT_EQ(choose(memory).path, setup.string()) << "older and not followed by name yet";
    HomeFolder::touch(show, 300);
    EXPECT_EQ(choose(memory).path, show.string()) << "wins as the newest preset";
    // Takes the preset back below the set-up file, so that the last choice cannot be explained by
    // its age.
    HomeFolder::touch(show, 100);
    HomeFolder::touch(setup, 250);
    EXPECT_EQ(choose(memory).path, show.string()) << "followed by name once the set-up file changed";
}

// A set-up file that cannot be understood is still returned as the choice. The memory keeps its
// initial values, so a later call finds no remembered stamp that could match.
TEST(Discovery, UnreadableSetupFileIsTheChoiceAndNothingIsRemembered) {
    HomeFolder home;
    const fs::path setup = HomeFolder::put(home.setupFile(), "<not a set-up>", 200);
    fx::DiscoveryMemory memory;
    EXPECT_EQ(choose(memory).path, setup.string());
    EXPECT_EQ(memory.setupPath, "");
    EXPECT_EQ(memory.setupStamp, -1);
}

TEST(FileSystem, StampsAndReads) {
    fx::test::TempDir dir;
    EXPECT_EQ(fx::fileStamp((dir.path() / "missing").string()), 0);
    EXPECT_EQ(fx::fileStamp(""), 0);
    const fs::path a = HomeFolder::put(dir.path() / "a", "abc", 10);
    // Same content as the first file and one step later, so the stamps can only differ by time.
    const fs::path b = HomeFolder::put(dir.path() / "b", "abc", 11);
    EXPECT_GT(fx::fileStamp(b.string()), fx::fileStamp(a.string()));
    EXPECT_GT(fx::fileStamp(a.string()), 0);

    std::string out = "old";
    // The limit is inclusive: the 3-byte file passes with 3 and fails with 2. The old text in out
    // must be replaced, not added to.
    EXPECT_TRUE(fx::readWholeFile(a.string(), out, 3));
    EXPECT_EQ(out, "abc");
    EXPECT_FALSE(fx::readWholeFile(a.string(), out, 2));
    EXPECT_FALSE(fx::readWholeFile((dir.path() / "missing").string(), out, 100));
    // After failed reads the output is empty, so a caller cannot mistake earlier content for the
    // file's.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(fx::readWholeFile(dir.path().string(), out, 100)) << "a folder is no file";
    // A missing folder gives an empty list and not an error, the same as a folder without matching
    // files.
    EXPECT_TRUE(fx::listFiles((dir.path() / "missing").string(), ".xml").empty());
}

// On Windows a file's identity is its path made uniform (compiled and checked here on every
// system, since it is plain logic).
TEST(FileSystem, UniformWindowsPaths) {
    // A ".." removes the part before it, and stays when there is none: in a\..\..\b the first one
    // removes a, the second remains, giving ..\b. Runs of separators shrink to one except for the
    // two that start a server path.
    const struct {
        const char* path;
        const char* uniform;
    } cases[] = {
        {"C:\\Shows\\a.xml", "c:\\shows\\a.xml"},
        {"c:/shows/./A.XML", "c:\\shows\\a.xml"},
        {"C:\\Shows\\sub\\..\\a.xml", "c:\\shows\\a.xml"},
        {"C:\\\\Shows//a.xml\\", "c:\\shows\\a.xml"},
        {"\\\\Server\\share\\a.xml", "\\\\server\\share\\a.xml"},
        {"\\Shows\\..\\a.xml", "\\a.xml"},
        {"..\\a.xml", "..\\a.xml"},
        {"a\\..\\..\\b", "..\\b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::uniformWindowsPath(c.path), c.uniform) << c.path;
}

// Paths that lead to one file name one identity; different files, and missing ones, differ.
TEST(FileSystem, FileIdentityFollowsLinksAndSpellings) {
    fx::test::TempDir dir;
    const fs::path a = HomeFolder::put(dir.path() / "a.xml", "abc", 10);
    // Content and stamp equal those of a.xml, so the identity must not be derived from either.
    const fs::path b = HomeFolder::put(dir.path() / "b.xml", "abc", 10);
    fs::create_directories(dir.path() / "sub");
    fs::create_symlink(a, dir.path() / "link.xml");
    // A hard link is a second name of equal rank, with no target to follow, so comparing resolved
    // paths would not be enough to match it.
    fs::create_hard_link(a, dir.path() / "hard.xml");
    const std::string id = fx::fileIdentity(a.string());
    for (const fs::path& same : {dir.path() / "." / "a.xml", dir.path() / "sub" / ".." / "a.xml",
                                 dir.path() / "link.xml", dir.path() / "hard.xml"})
        EXPECT_EQ(fx::fileIdentity(same.string()), id) << same;
    EXPECT_NE(fx::fileIdentity(b.string()), id);
    // Two missing files must not share one common "missing" identity, or they would pass for the
    // same file.
    EXPECT_NE(fx::fileIdentity((dir.path() / "missing.xml").string()), fx::fileIdentity((dir.path() / "gone.xml").string()));
}

// Each read that might block runs on a thread of its own and is waited for with a limit of 5 s, so
// blocking shows up as a failed assertion.
TEST(FileSystem, OnlyRegularFilesAreRead) {
    using namespace std::chrono_literals;
    fx::test::TempDir dir;
    const fs::path fifo = dir.path() / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path real = HomeFolder::put(dir.path() / "real.xml", "abc", 10);
    const fs::path link = dir.path() / "link.xml";
    fs::create_symlink(real, link);

    // A pipe nobody writes to: opening it alone would wait for a writer.
    std::future<bool> noWriter = fx::test::readOnAThread(fifo.string());
    ASSERT_EQ(noWriter.wait_for(5s), std::future_status::ready) << "blocked on a pipe without a writer";
    EXPECT_FALSE(noWriter.get());

    // A pipe whose writer stays silent: a read would wait for bytes that never come.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // The descriptor is open for reading and writing, so it counts as a writer without having to
    // wait for a reader, and nothing is ever written through it.
    ASSERT_GE(writer, 0);
    std::future<bool> silent = fx::test::readOnAThread(fifo.string());
    // The outcome is stored and the writer closed before anything is asserted. Closing the last
    // writer gives a blocked reader its end of file, so the thread can finish even when the test
    // fails.
    const bool ready = silent.wait_for(5s) == std::future_status::ready;
    ::close(writer);
    ASSERT_TRUE(ready) << "blocked on a silent pipe";
    EXPECT_FALSE(silent.get());

    // Devices: one that never ends, one that is always empty.
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        std::future<bool> read = fx::test::readOnAThread(device);
        ASSERT_EQ(read.wait_for(5s), std::future_status::ready) << device;
        EXPECT_FALSE(read.get()) << device;
    }

    // A link to a regular file is the file.
    std::string out;
    // Shows that the file behind a link is judged and not the link itself.
    EXPECT_TRUE(fx::readWholeFile(link.string(), out, 100));
    EXPECT_EQ(out, "abc");
}

// 48 * 1024 * 1024 is 50331648. A file of exactly that size is read in full, and one byte more is
// refused.
TEST(FileSystem, PresetLimitIsExactly48MiB) {
    fx::test::TempDir dir;
    const fs::path exact = dir.path() / "exact.xml";
    const fs::path over = dir.path() / "over.xml";
    HomeFolder::put(exact, "", 0);
    HomeFolder::put(over, "", 0);
    // Growing an existing file fills it with zero bytes, so the test needs no 48 MiB text; the
    // files are created empty first because resize_file does not create them.
    fs::resize_file(exact, 50331648);
    fs::resize_file(over, 50331649);
    std::string out;
    EXPECT_TRUE(fx::readWholeFile(exact.string(), out, fx::kMaxPresetFileBytes));
    EXPECT_EQ(out.size(), 50331648u);
    EXPECT_FALSE(fx::readWholeFile(over.string(), out, fx::kMaxPresetFileBytes));
}

}  // namespace
