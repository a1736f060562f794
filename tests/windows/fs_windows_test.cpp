// The Windows file-system layer under Wine: UTF-8 paths in, UTF-16 at the Win32 calls, UTF-8
// names out, over folders and files whose names leave ASCII (including a character that needs a
// UTF-16 surrogate pair).
#include "slices/file_system.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "tests/support/read_on_a_thread.h"
#include "tests/windows/win_test_util.h"

namespace {

using fx::wintest::WideTempDir;

// A FILETIME count well inside the range Windows and Wine store exactly: 2022-06-01 (100 ns units
// since 1601-01-01).
constexpr uint64_t kJune2022 = 132985440000000000ull;

TEST(WindowsFileSystem, ListsFilesWithTheExtensionUnderTheirOwnNames) {
    WideTempDir dir;
    for (const char* name : {"Decke Fl\u00e4che.xml", "GROSS.XML", "B\u00fchne \U0001F39B.xml", "notes.txt", "a.xml.bak", "xml"})
        dir.write(name, "x");
    std::filesystem::create_directory(dir.path() / L"Ordner.xml");

    const std::vector<std::string> names = fx::listFiles(dir.utf8(), ".xml");
    const std::set<std::string> got(names.begin(), names.end());
    EXPECT_EQ(names.size(), got.size());
    EXPECT_EQ(got, (std::set<std::string>{"Decke Fl\u00e4che.xml", "GROSS.XML", "B\u00fchne \U0001F39B.xml"}));
}

TEST(WindowsFileSystem, ListingOfAMissingFolderIsEmpty) {
    WideTempDir dir;
    EXPECT_TRUE(fx::listFiles(dir.utf8() + "\\fehlt \u00e4", ".xml").empty());
    EXPECT_TRUE(fx::listFiles(dir.utf8() + "\\fehlt \u00e4\\", ".xml").empty());
}

TEST(WindowsFileSystem, ListingStopsAtTwoThousandNames) {
    WideTempDir dir;
    for (int i = 0; i < 2001; ++i) dir.write("p" + std::to_string(i) + ".xml", "");
    EXPECT_EQ(fx::listFiles(dir.utf8(), ".xml").size(), 2000u);
}

TEST(WindowsFileSystem, StampIsTheLastWriteTimeAndZeroForNoFile) {
    WideTempDir dir;
    const auto p = dir.write("Decke Fl\u00e4che.xml", "<x/>");
    ASSERT_TRUE(fx::wintest::setWriteTime(p, kJune2022));
    const std::string utf8 = fx::wintest::toUtf8(p);
    EXPECT_EQ(fx::fileStamp(utf8), static_cast<int64_t>(kJune2022));

    ASSERT_TRUE(fx::wintest::setWriteTime(p, kJune2022 + 10000000));  // one second later
    EXPECT_EQ(fx::fileStamp(utf8), static_cast<int64_t>(kJune2022 + 10000000));

    EXPECT_EQ(fx::fileStamp(dir.utf8() + "\\Decke Flache.xml"), 0);  // the same name without the umlaut
    EXPECT_EQ(fx::fileStamp(""), 0);
    EXPECT_EQ(fx::fileStamp(dir.utf8() + "\\a<b>.xml"), 0);  // characters no Windows name may hold
}

TEST(WindowsFileSystem, ReadsWholeFileUpToTheLimit) {
    WideTempDir dir;
    // Two full 64 KiB blocks and a part, with every byte value, so that nothing is translated.
    std::string bytes(2 * 65536 + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    bytes[10] = '\r';
    bytes[11] = '\n';
    bytes[12] = 0x1a;  // Ctrl-Z ends a file read in text mode
    const std::string path = fx::wintest::toUtf8(dir.write("B\u00fchne \U0001F39B/Decke Fl\u00e4che.xml", bytes));

    std::string out = "old";
    EXPECT_TRUE(fx::readWholeFile(path, out, bytes.size()));
    EXPECT_EQ(out, bytes);
    EXPECT_FALSE(fx::readWholeFile(path, out, bytes.size() - 1));

    const std::string empty = fx::wintest::toUtf8(dir.write("leer \u00e4.xml", ""));
    out = "old";
    EXPECT_TRUE(fx::readWholeFile(empty, out, 100));
    EXPECT_TRUE(out.empty());

    EXPECT_FALSE(fx::readWholeFile(dir.utf8() + "\\fehlt.xml", out, 100));
    EXPECT_FALSE(fx::readWholeFile("", out, 100));
}

TEST(WindowsFileSystem, OnlyFilesOnADiskAreRead) {
    using namespace std::chrono_literals;
    // A pipe whose server never writes: a read would wait for bytes that never come.
    const wchar_t* pipeName = L"\\\\.\\pipe\\beadrun-fs-test";
    const HANDLE server = CreateNamedPipeW(pipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::future<bool> silent = fx::test::readOnAThread("\\\\.\\pipe\\beadrun-fs-test");
    const bool ready = silent.wait_for(5s) == std::future_status::ready;
    CloseHandle(server);
    ASSERT_TRUE(ready) << "blocked on a silent pipe";
    EXPECT_FALSE(silent.get());

    // The null device: a character device, never a preset.
    std::future<bool> nul = fx::test::readOnAThread("NUL");
    ASSERT_EQ(nul.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(nul.get());
}

TEST(WindowsFileSystem, JoinsWithABackslash) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Case cases[] = {
        {"C:\\Users\\J\u00fcrgen\\Documents", "Resolume Arena", "C:\\Users\\J\u00fcrgen\\Documents\\Resolume Arena"},
        {"C:\\Docs\\", "x.xml", "C:\\Docs\\x.xml"},
        {"C:/Docs/", "x.xml", "C:/Docs/x.xml"},
        {"", "Resolume Arena", "Resolume Arena"},
    };
    for (const Case& c : cases) EXPECT_EQ(fx::joinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

}  // namespace
