// Reads the cross-built Beadrun.dll with MinGW's objdump -p and checks what a Windows host sees
// of it before loading: a 64-bit DLL exporting exactly the two FFGL functions under their plain
// names and importing Windows system DLLs only (no MinGW run time, no opengl32, which the plugin
// loads itself at run time).
#include "tests/support/test_env.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

struct PeFacts {
    std::string format;                // "pei-x86-64" for a 64-bit Windows image
    std::vector<std::string> exports;  // names of the export name table
    std::vector<std::string> imports;  // DLL names of the import directory, lower case
    bool isDll = false;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// objdump -p prints "file format pei-x86-64", the characteristics ("DLL" among them), one
// "DLL Name: X" line per imported DLL and, after "[Ordinal/Name Pointer] Table", one
// "[ n] name" line per exported name.
PeFacts parseObjdump(const std::string& text) {
    PeFacts f;
    bool inNames = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        std::string t = trim(line);
        if (auto k = t.find("file format "); k != std::string::npos) f.format = trim(t.substr(k + 12));
        if (t == "DLL") f.isDll = true;
        if (t.rfind("DLL Name:", 0) == 0) f.imports.push_back(lower(trim(t.substr(9))));
        if (t.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            inNames = true;
            continue;
        }
        if (inNames) {
            if (t.empty() || t[0] != '[') {
                inNames = false;
                continue;
            }
            size_t close = t.find(']');
            if (close != std::string::npos) f.exports.push_back(trim(t.substr(close + 1)));
        }
    }
    return f;
}

std::filesystem::path dllPath() {
    const char* env = std::getenv("BEADRUN_WINDOWS_DLL");
    return env && *env ? std::filesystem::path(env) : std::filesystem::path(BEADRUN_WINDOWS_DLL);
}

class WindowsDll : public ::testing::Test {
protected:
    void SetUp() override {
        auto dll = dllPath();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(dll, ec)) {
            if (fx::test::ciMode()) FAIL() << "no cross-built plugin at " << dll;
            GTEST_SKIP() << "no cross-built plugin at " << dll << " (bash scripts/build-windows.sh)";
        }
        std::string cmd = std::string("'") + BEADRUN_MINGW_OBJDUMP + "' -p '" + dll.string() + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        ASSERT_EQ(pclose(p), 0) << out;
        facts = parseObjdump(out);
    }
    PeFacts facts;
};

TEST_F(WindowsDll, IsA64BitDll) {
    EXPECT_EQ(facts.format, "pei-x86-64");
    EXPECT_TRUE(facts.isDll);
}

TEST_F(WindowsDll, ExportsExactlyPlugMainAndSetLogCallback) {
    std::vector<std::string> names = facts.exports;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SetLogCallback", "plugMain"}));
}

TEST_F(WindowsDll, ImportsOnlyWindowsSystemDlls) {
    // What the plugin's own Win32 calls, the C run time and the statically linked C++ run time
    // need. opengl32.dll is deliberately absent: it is loaded with LoadLibraryA at instantiation.
    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "shell32.dll",
                                          "ole32.dll",    "user32.dll", "advapi32.dll"};
    ASSERT_FALSE(facts.imports.empty());
    for (const auto& dll : facts.imports) EXPECT_TRUE(system.count(dll)) << "unexpected import " << dll;
}

TEST(ObjdumpReading, FindsNamesImportsAndFormatInRealOutputShape) {
    // The shape of binutils 2.40 output for a DLL with two exports and two imports.
    const std::string text =
        "\nx.dll:     file format pei-x86-64\n\nCharacteristics 0x2026\n\texecutable\n"
        "\tlarge address aware\n\tDLL\n\n"
        "\tDLL Name: KERNEL32.dll\n\tvma:  Hint/Ord Member-Name Bound-To\n\t1a2  CloseHandle\n\n"
        "\tDLL Name: msvcrt.dll\n\n"
        "[Ordinal/Name Pointer] Table\n\t[   0] SetLogCallback\n\t[   1] plugMain\n\n"
        "The Function Table (interpreted .pdata section contents)\n";
    PeFacts f = parseObjdump(text);
    EXPECT_EQ(f.format, "pei-x86-64");
    EXPECT_TRUE(f.isDll);
    EXPECT_EQ(f.imports, (std::vector<std::string>{"kernel32.dll", "msvcrt.dll"}));
    EXPECT_EQ(f.exports, (std::vector<std::string>{"SetLogCallback", "plugMain"}));
}

}  // namespace
