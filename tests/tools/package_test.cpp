// The release packages: scripts/package.sh packs this build's plugin and tools stripped, their debug
// information into the symbols archive and the archives' checksums into SHA256SUMS. The unpacked
// plugin loads and renders from its folder, the debug files turn the shipped binaries' addresses
// back into functions and source files, the tools need no library beyond the Debian packages the
// user guide lists, and packing again gives the same bytes. The Windows package is packed and checked
// where a cross-built DLL exists (scripts/build-windows.sh; always under CI), and its DLL loaded under
// Wine where Wine and the cross-built fxhost-info.exe are at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "beadrun_version.h"
#include "tests/support/gl_context.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

namespace fx::test {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; its standard output and error, then "status=N".
std::string run(const std::string& command) {
    return runCommand("(" + command + ") 2>&1; echo \"status=$?\"").out;
}

bool succeeded(const std::string& log) { return log.size() >= 9 && log.compare(log.size() - 9, 9, "status=0\n") == 0; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

fs::path windowsDll() {
    const char* env = std::getenv("BEADRUN_WINDOWS_DLL");
    return env && *env ? fs::path(env) : sourceDir() / "build-windows" / "Beadrun.dll";
}

bool windowsBuilt() { return fs::is_regular_file(windowsDll()); }

const std::string kVersion = BEADRUN_VERSION;
const std::string kLinuxName = "Beadrun-" + kVersion + "-linux-x86_64";
const std::string kWindowsName = "Beadrun-" + kVersion + "-windows-x64";
const std::string kSymbolsName = "Beadrun-" + kVersion + "-symbols";
const char* const kLinuxBinaries[] = {"Beadrun.so", "fxhost-info", "beadrun-render", "beadrun-inspect"};
// The plugin a VJ copies onto show machines and a host scans at every start.
constexpr uintmax_t kPluginLimit = 2u * 1024 * 1024;

// Packs this build (and the cross-built DLL when there is one) into dist with the package script.
std::string pack(const fs::path& dist, const std::string& before = "") {
    return run(before + "cd " + quoted(sourceDir()) + " && BUILD_DIR=" + quoted(binaryDir()) + " WINDOWS_BUILD_DIR=" +
               quoted(windowsDll().parent_path()) + " DIST_DIR=" + quoted(dist) + " bash scripts/package.sh --no-build" +
               (windowsBuilt() ? "" : " --linux-only"));
}

// The binary tools of one target: the system's for Linux, MinGW's for Windows.
struct Binutils {
    std::string objdump, objcopy, nm, addr2line;
};
const Binutils kElf{"objdump", "objcopy", "nm", "addr2line"};
const Binutils kPe{"x86_64-w64-mingw32-objdump", "x86_64-w64-mingw32-objcopy", "x86_64-w64-mingw32-nm",
                   "x86_64-w64-mingw32-addr2line"};

// CRC-32 as the debug link stores it (the zlib polynomial, reflected).
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The stripped binary carries no debug sections and links, by name and checksum, the debug file,
// which does carry them.
void checkStrippedAndLinked(const Binutils& tools, const fs::path& binary, const fs::path& debug, const fs::path& scratch) {
    SCOPED_TRACE(binary.filename().string());
    const std::string sections = run(tools.objdump + " -h " + quoted(binary));
    ASSERT_TRUE(succeeded(sections)) << sections;
    EXPECT_EQ(sections.find(" .debug_"), std::string::npos) << sections;
    const std::string debugSections = run(tools.objdump + " -h " + quoted(debug));
    EXPECT_NE(debugSections.find(" .debug_info"), std::string::npos) << debugSections;
    EXPECT_NE(debugSections.find(" .debug_line"), std::string::npos) << debugSections;

    // The link: the file's name, NUL-padded to four bytes, then its CRC-32, little-endian.
    const fs::path link = scratch / (binary.filename().string() + ".debuglink");
    const std::string dumped = run(tools.objcopy + " --dump-section .gnu_debuglink=" + quoted(link) + " " + quoted(binary) + " " +
                                   quoted(scratch / (binary.filename().string() + ".copy")));
    ASSERT_TRUE(succeeded(dumped)) << dumped;
    const std::string bytes = readFile(link);
    const std::string name = debug.filename().string();
    const size_t crcAt = (name.size() + 1 + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), crcAt + 4);
    EXPECT_EQ(bytes.substr(0, name.size() + 1), name + '\0');
    uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(bytes[crcAt + size_t(i)]);
    EXPECT_EQ(stored, crc32(readFile(debug))) << "the debug link names this very debug file";
}

// addr2line over the debug file: the function and the source file:line at address.
std::vector<std::string> symbolise(const Binutils& tools, const fs::path& debug, uint64_t address) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(address));
    const std::string out = run(tools.addr2line + " -f -C -e " + quoted(debug) + " " + hex);
    EXPECT_TRUE(succeeded(out)) << out;
    return lines(out);
}

// The address nm gives the function whose demangled name starts with prefix.
uint64_t addressOf(const Binutils& tools, const fs::path& file, const std::string& prefix, const std::string& options = "") {
    for (const std::string& line : lines(run(tools.nm + " -C " + options + " " + quoted(file)))) {
        const size_t type = line.find(' ');
        if (type == std::string::npos || line.size() < type + 3) continue;
        if (line.compare(type + 3, prefix.size(), prefix) == 0) return std::stoull(line.substr(0, type), nullptr, 16);
    }
    ADD_FAILURE() << "no " << prefix << " in " << file;
    return 0;
}

// Crash addresses resolve: the exported plugMain, found in the shipped binary, and a function of
// the geometry inside, each to its name and its source file.
void checkSymbolised(const Binutils& tools, uint64_t plugMain, const fs::path& debug) {
    const std::vector<std::string> entry = symbolise(tools, debug, plugMain);
    ASSERT_GE(entry.size(), 2u);
    EXPECT_EQ(entry[0], "plugMain");
    EXPECT_TRUE(entry[1].find("effect/plugin_module.cpp:") != std::string::npos) << entry[1];
    const uint64_t inner = addressOf(tools, debug, "fx::sideRate(");
    const std::vector<std::string> fit = symbolise(tools, debug, inner + 4);
    ASSERT_GE(fit.size(), 2u);
    EXPECT_EQ(fit[0].rfind("fx::sideRate(", 0), 0u) << fit[0];
    EXPECT_TRUE(fit[1].find("geometry/pattern_fit.cpp:") != std::string::npos) << fit[1];
}

// No packed binary or debug file holds the path of the checkout or of the build folder.
void checkNoBuildPaths(const fs::path& file) {
    const std::string bytes = readFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
    for (const fs::path& dir : {sourceDir(), binaryDir()}) {
        const std::string path = fs::canonical(dir).string();
        EXPECT_EQ(bytes.find(path), std::string::npos) << file << " holds " << path;
    }
}

// Every picture the packaged guide shows is in the package, beside it.
void checkGuide(const fs::path& folder) {
    const std::string html = readFile(folder / "user-guide.html");
    ASSERT_NE(html.find("<table>"), std::string::npos);
    // Parsed by hand: std::regex trips gcc 12's maybe-uninitialized warning inside <regex> at -O2.
    int pictures = 0;
    for (size_t at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 5)) {
        const size_t tagEnd = html.find('>', at);
        const size_t src = html.find("src=\"", at);
        if (src == std::string::npos || src > tagEnd) continue;
        const size_t end = html.find('"', src + 5);
        if (end == std::string::npos) break;
        const std::string name = html.substr(src + 5, end - (src + 5));
        ++pictures;
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    }
    EXPECT_GE(pictures, 10);
    for (const auto& e : fs::directory_iterator(examplesDir()))
        EXPECT_TRUE(fs::is_regular_file(folder / "presets" / e.path().filename())) << e.path().filename();
}

// A pack of this build, unpacked into unpacked/, shared by the tests of one run of the program
// (CTest runs each test in a process of its own, so each of them packs afresh there).
class Packages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        log_ = pack(dir_->path() / "dist");
        if (!succeeded(log_)) return;
        fs::create_directories(unpacked());
        for (const auto& e : fs::directory_iterator(dist())) {
            const std::string name = e.path().filename().string();
            std::string unpack;
            if (endsWith(name, ".tar.gz")) unpack = run("tar -xzf " + quoted(e.path()) + " -C " + quoted(unpacked()));
            if (endsWith(name, ".zip")) unpack = run("unzip -q " + quoted(e.path()) + " -d " + quoted(unpacked()));
            if (!unpack.empty() && !succeeded(unpack)) unpackLog_ += name + ": " + unpack;
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(succeeded(log_)) << log_;
        ASSERT_TRUE(unpackLog_.empty()) << unpackLog_;
    }
    static fs::path dist() { return dir_->path() / "dist"; }
    static fs::path unpacked() { return dir_->path() / "unpacked"; }
    static fs::path scratch() {
        fs::create_directories(dir_->path() / "scratch");
        return dir_->path() / "scratch";
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string log_, unpackLog_;
};

TEST_F(Packages, LinuxPluginLoadsAndRendersFromItsFolder) {
    FX_REQUIRE_GL();
    const fs::path folder = unpacked() / kLinuxName;
    checkGuide(folder);

    const std::string info = run(quoted(folder / "fxhost-info") + " " + quoted(folder / "Beadrun.so"));
    EXPECT_TRUE(succeeded(info)) << info;
    EXPECT_NE(info.find("Zem FX Beadrun"), std::string::npos) << info;
    EXPECT_NE(info.find("parameters  40"), std::string::npos) << info;
    EXPECT_EQ(run(quoted(folder / "fxhost-info") + " --version"), "fxhost-info " + kVersion + "\nstatus=0\n");
    EXPECT_EQ(run(quoted(folder / "beadrun-render") + " --version"), "beadrun-render " + kVersion + "\nstatus=0\n");

    // beadrun-render takes the Beadrun.so beside it; the packaged preset borders its slices.
    const fs::path out = scratch() / "stage.png";
    const std::string render = run(quoted(folder / "beadrun-render") + " --quiet --size 96x54 --preset " +
                                   quoted(folder / "presets" / "four-screen-stage.xml") + " --out " + quoted(out));
    EXPECT_TRUE(succeeded(render)) << render;
    EXPECT_TRUE(fs::is_regular_file(out));
}

TEST_F(Packages, LinuxBinariesAreStrippedAndTheirSymbolsResolveCrashAddresses) {
    const fs::path folder = unpacked() / kLinuxName, symbols = unpacked() / kSymbolsName;
    for (const char* name : kLinuxBinaries) {
        const fs::path debug = symbols / (std::string(name) + ".debug");
        ASSERT_TRUE(fs::is_regular_file(debug)) << debug;
        checkStrippedAndLinked(kElf, folder / name, debug, scratch());
        // The same link a debugger follows first: the build ID.
        auto buildId = [](const fs::path& f) {
            const std::string notes = run("readelf -n " + quoted(f));
            const size_t at = notes.find("Build ID: ");
            return at == std::string::npos ? std::string() : notes.substr(at + 10, notes.find('\n', at) - at - 10);
        };
        EXPECT_FALSE(buildId(folder / name).empty()) << name;
        EXPECT_EQ(buildId(folder / name), buildId(debug)) << name;
    }
    if (!BEADRUN_SANITIZED) {
        EXPECT_LT(fs::file_size(folder / "Beadrun.so"), kPluginLimit);
    }
    checkSymbolised(kElf, addressOf(kElf, folder / "Beadrun.so", "plugMain", "-D --defined-only"), symbols / "Beadrun.so.debug");
    // The sanitizers' instrumentation names each module by the path the compiler was given.
    if (!BEADRUN_SANITIZED) {
        for (const char* name : kLinuxBinaries) {
            checkNoBuildPaths(folder / name);
            checkNoBuildPaths(symbols / (std::string(name) + ".debug"));
        }
    }
}

// Every library the loader finds for the unpacked tools, beside glibc's own, comes from a package
// the guide's Linux section tells the user to install.
TEST_F(Packages, LinuxToolsNeedOnlyThePackagesTheGuideLists) {
    std::set<std::string> listed;
    for (const std::string& line : lines(readFile(sourceDir() / "docs" / "user-guide.md"))) {
        const std::vector<std::string> w = words(line);
        if (w.size() < 4 || w[0] != "sudo" || w[1] != "apt" || w[2] != "install") continue;
        for (size_t i = 3; i < w.size(); ++i) listed.insert(w[i]);
    }
    ASSERT_GE(listed.size(), 5u) << "no \"sudo apt install\" line in docs/user-guide.md";
    // The names are real: every listed package is installed here, where the tools were built.
    std::string names;
    for (const std::string& p : listed) names += " " + p;
    const std::string installed = run("dpkg-query -W -f='${Package} ${Status}\\n'" + names);
    EXPECT_TRUE(succeeded(installed)) << installed;
    for (const std::string& p : listed) EXPECT_NE(installed.find(p + " install ok installed"), std::string::npos) << p;

    std::set<std::string> allowed = listed;
    allowed.insert("libc6");  // glibc
    if (BEADRUN_SANITIZED) allowed.insert({"libasan8", "libubsan1", "libtsan2"});
    // Every library the loader finds, by binary.
    std::vector<std::pair<std::string, std::string>> needs;
    for (const char* name : kLinuxBinaries) {
        const std::string ldd = run("ldd " + quoted(unpacked() / kLinuxName / name));
        ASSERT_TRUE(succeeded(ldd)) << ldd;
        EXPECT_EQ(ldd.find("not found"), std::string::npos) << ldd;
        for (const std::string& line : lines(ldd)) {
            const std::vector<std::string> w = words(line);
            if (w.size() >= 3 && w[1] == "=>" && w[2].front() == '/') needs.emplace_back(name, w[2]);
            else if (!w.empty() && w[0].front() == '/') needs.emplace_back(name, w[0]);  // the loader itself
        }
    }
    // Their packages, in one dpkg query ("package[:arch][, package]: path" a line). With Debian's
    // merged /usr, dpkg knows a library under one of its two paths, or the one its links lead to.
    auto candidates = [](const std::string& path) {
        return std::vector<std::string>{path, "/usr" + path, fs::weakly_canonical(path).string()};
    };
    std::string query = "dpkg -S";
    for (const auto& [binary, path] : needs)
        for (const std::string& c : candidates(path)) query += " " + quoted(fs::path(c));
    std::map<std::string, std::string> ownerOf;
    for (const std::string& line : lines(run(query))) {
        const size_t colon = line.find(": /");
        if (colon == std::string::npos || line.rfind("dpkg", 0) == 0 || line.rfind("diversion", 0) == 0) continue;
        ownerOf[line.substr(colon + 2)] = line.substr(0, line.find_first_of(":,"));
    }
    std::set<std::string> used;
    for (const auto& [binary, path] : needs) {
        std::string owner;
        for (const std::string& c : candidates(path))
            if (owner.empty() && ownerOf.count(c)) owner = ownerOf[c];
        EXPECT_FALSE(owner.empty()) << "no package owns " << path << " (" << binary << ")";
        if (owner.empty()) continue;
        used.insert(owner);
        EXPECT_TRUE(allowed.count(owner)) << binary << " needs " << path << " from " << owner << ", which the guide does not list";
    }
    EXPECT_TRUE(used.count("libc6"));
    EXPECT_TRUE(used.count("libpng16-16") && used.count("libgif7") && used.count("libfreetype6")) << "ldd read nothing?";
}

TEST_F(Packages, WindowsDllIsStrippedLoadsAndItsSymbolsResolveCrashAddresses) {
    if (!windowsBuilt()) {
        if (ciMode()) FAIL() << "no cross-built plugin at " << windowsDll();
        GTEST_SKIP() << "no cross-built plugin at " << windowsDll() << " (bash scripts/build-windows.sh)";
    }
    const fs::path folder = unpacked() / kWindowsName, symbols = unpacked() / kSymbolsName;
    checkGuide(folder);
    const fs::path dll = folder / "Beadrun.dll", debug = symbols / "Beadrun.dll.debug";
    ASSERT_TRUE(fs::is_regular_file(dll));
    ASSERT_TRUE(fs::is_regular_file(debug));
    checkStrippedAndLinked(kPe, dll, debug, scratch());
    EXPECT_LT(fs::file_size(dll), kPluginLimit);
    EXPECT_LT(fs::file_size(dll), fs::file_size(windowsDll()));

    // The version resource survives the strip: its strings are UTF-16LE.
    const std::string packed = readFile(dll);
    auto utf16 = [](const std::string& s) {
        std::string w;
        for (char c : s) w += std::string{c, '\0'};
        return w;
    };
    EXPECT_NE(packed.find(utf16("FileVersion")), std::string::npos);
    EXPECT_NE(packed.find(utf16("ProductVersion" + std::string(1, '\0') + kVersion)), std::string::npos);

    // plugMain's address from the shipped DLL's export table: the image base plus its export RVA.
    const std::string table = run(kPe.objdump + " -p " + quoted(dll));
    uint64_t imageBase = 0, rva = 0;
    int plugMainOrdinal = -1;
    for (const std::string& line : lines(table)) {
        const std::vector<std::string> w = words(line);
        if (w.size() == 2 && w[0] == "ImageBase") imageBase = std::stoull(w[1], nullptr, 16);
        // "[   0] plugMain" in the name pointer table (index into the address table).
        if (w.size() >= 2 && w.back() == "plugMain" && line.find('[') != std::string::npos)
            plugMainOrdinal = std::stoi(line.substr(line.find('[') + 1));
    }
    // "[   0] +base[   1] 1a2b0 Export RVA" in the export address table.
    for (const std::string& line : lines(table)) {
        if (line.find("Export RVA") == std::string::npos || line.find("+base[") == std::string::npos) continue;
        if (std::stoi(line.substr(line.find('[') + 1)) != plugMainOrdinal) continue;
        const std::vector<std::string> w = words(line.substr(line.find(']', line.find("+base[")) + 1));
        if (!w.empty()) rva = std::stoull(w[0], nullptr, 16);
    }
    ASSERT_NE(imageBase, 0u) << table;
    ASSERT_NE(rva, 0u) << table;
    checkSymbolised(kPe, imageBase + rva, debug);
    checkNoBuildPaths(dll);
    checkNoBuildPaths(debug);

    // Loaded as a Windows host does, under Wine, when it and the cross-built fxhost-info are here
    // (Debian's wine64 keeps its loader off the PATH; scripts/wine-run.sh looks in the same places).
    const fs::path infoExe = windowsDll().parent_path() / "fxhost-info.exe";
    if (!fs::is_regular_file(infoExe) || !succeeded(run("command -v wine64 || command -v /usr/lib/wine/wine64 || command -v wine"))) {
        if (ciMode()) FAIL() << "no Wine or no " << infoExe;
        GTEST_SKIP() << "no Wine or no " << infoExe << ": the DLL was not loaded";
    }
    const std::string info = run("bash " + quoted(sourceDir() / "scripts" / "wine-run.sh") + " " + quoted(infoExe) + " " + quoted(dll));
    EXPECT_TRUE(succeeded(info)) << info;
    EXPECT_NE(info.find("Zem FX Beadrun"), std::string::npos) << info;
    EXPECT_NE(info.find("parameters  40"), std::string::npos) << info;
}

// SHA256SUMS covers every archive of a run, and a second run, later and under another umask, packs
// every archive and the checksums to the byte.
TEST_F(Packages, EveryRunPacksTheSameBytesWithTheirChecksums) {
    std::set<std::string> listed;
    for (const std::string& line : lines(readFile(dist() / "SHA256SUMS"))) {
        const std::vector<std::string> w = words(line);
        ASSERT_EQ(w.size(), 2u) << line;
        EXPECT_EQ(w[0].size(), 64u) << line;
        listed.insert(w[1]);
    }
    std::set<std::string> archives = {kLinuxName + ".tar.gz", kSymbolsName + ".tar.gz"};
    if (windowsBuilt()) archives.insert(kWindowsName + ".zip");
    EXPECT_EQ(listed, archives);
    const std::string check = run("cd " + quoted(dist()) + " && sha256sum -c SHA256SUMS");
    EXPECT_TRUE(succeeded(check)) << check;

    TempDir again;
    const std::string log = pack(again.path() / "dist", "sleep 1; umask 077; ");
    ASSERT_TRUE(succeeded(log)) << log;
    std::set<std::string> first, second;
    for (const auto& e : fs::directory_iterator(dist())) first.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(again.path() / "dist")) second.insert(e.path().filename().string());
    EXPECT_EQ(first, second);
    for (const std::string& name : first)
        EXPECT_TRUE(readFile(dist() / name) == readFile(again.path() / "dist" / name)) << name << " differs";
}

}  // namespace
}  // namespace fx::test
