// The built Beadrun.so as the dynamic loader of a host machine sees it, read from the file's own
// ELF tables: the libraries it needs must all be glibc's (every Linux host has them), and its
// dynamic symbol table must define exactly the two FFGL entry points.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/support/test_env.h"

namespace fx {
namespace {

struct ElfDynamic {
    std::string error;                 // empty when the file was read
    std::set<std::string> needed;      // DT_NEEDED entries
    std::set<std::string> exported;    // defined global or weak symbols of default or protected visibility
};

// Reads a 64-bit little-endian ELF file through its section headers: SHT_DYNAMIC for the needed
// libraries, SHT_DYNSYM for the symbols, each with its string table named by sh_link.
ElfDynamic readElfDynamic(const std::string& bytes) {
    ElfDynamic out;
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= bytes.size() && size <= bytes.size() - offset; };
    if (!fits(0, sizeof(Elf64_Ehdr))) return {"shorter than an ELF header", {}, {}};
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return {"not a 64-bit little-endian ELF file", {}, {}};
    if (eh.e_type != ET_DYN) return {"not a shared object", {}, {}};
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !fits(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr)))
        return {"bad section header table", {}, {}};
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, bytes.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    auto stringAt = [&](const Elf64_Shdr& strtab, uint64_t index) -> std::string {
        if (index >= strtab.sh_size || !fits(strtab.sh_offset, strtab.sh_size)) return "?";
        const char* s = bytes.data() + strtab.sh_offset + index;
        return std::string(s, strnlen(s, size_t(strtab.sh_size - index)));
    };
    int dynamicSections = 0;
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNAMIC && sh.sh_type != SHT_DYNSYM) continue;
        if (sh.sh_link >= eh.e_shnum || !fits(sh.sh_offset, sh.sh_size)) return {"bad dynamic section", {}, {}};
        const Elf64_Shdr strtab = section(sh.sh_link);
        if (sh.sh_type == SHT_DYNAMIC) {
            ++dynamicSections;
            for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= sh.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn d;
                std::memcpy(&d, bytes.data() + sh.sh_offset + at, sizeof d);
                if (d.d_tag == DT_NULL) break;
                if (d.d_tag == DT_NEEDED) out.needed.insert(stringAt(strtab, d.d_un.d_val));
            }
        } else {
            for (uint64_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= sh.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym s;
                std::memcpy(&s, bytes.data() + sh.sh_offset + at, sizeof s);
                const int bind = ELF64_ST_BIND(s.st_info);
                const int visibility = ELF64_ST_VISIBILITY(s.st_other);
                if (s.st_shndx == SHN_UNDEF) continue;
                if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
                if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
                out.exported.insert(stringAt(strtab, s.st_name));
            }
        }
    }
    if (dynamicSections != 1) out.error = "expected one dynamic section";
    return out;
}

TEST(PluginElf, NeedsOnlyGlibcAndExportsExactlyTheTwoEntryPoints) {
    const auto path = test::binaryDir() / "Beadrun.so";
    const std::string bytes = test::readFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    const ElfDynamic dyn = readElfDynamic(bytes);
    ASSERT_EQ(dyn.error, "") << path;

    // glibc's own libraries; GL is opened at run time, Clipper, libstdc++ and libgcc are linked in.
    // A sanitizer build also needs the sanitizers' run-time libraries.
    std::set<std::string> allowed = {"libc.so.6",       "libm.so.6",  "libdl.so.2",
                                     "libpthread.so.0", "librt.so.1", "ld-linux-x86-64.so.2"};
    if (BEADRUN_SANITIZED) allowed.insert({"libasan.so.8", "libubsan.so.1", "libtsan.so.2"});
    EXPECT_TRUE(dyn.needed.count("libc.so.6"));
    for (const std::string& lib : dyn.needed) EXPECT_TRUE(allowed.count(lib)) << "needs " << lib;
    EXPECT_EQ(dyn.exported, (std::set<std::string>{"SetLogCallback", "plugMain"}));
}

TEST(PluginElf, ReaderSeesTheLibrariesAndSymbolsOfAKnownSharedObject) {
    // The machine's own libm: it needs libc and exports, among many, cos; hidden and local
    // symbols are not counted.
    const std::string bytes = test::readFile("/lib/x86_64-linux-gnu/libm.so.6");
    if (bytes.empty()) GTEST_SKIP() << "no /lib/x86_64-linux-gnu/libm.so.6";
    const ElfDynamic dyn = readElfDynamic(bytes);
    ASSERT_EQ(dyn.error, "");
    EXPECT_TRUE(dyn.needed.count("libc.so.6"));
    EXPECT_TRUE(dyn.exported.count("cos"));
    EXPECT_FALSE(dyn.exported.count(""));
    EXPECT_NE(readElfDynamic("\x7f" "ELF").error, "");
    EXPECT_NE(readElfDynamic(std::string(64, '\0')).error, "");
}

}  // namespace
}  // namespace fx
