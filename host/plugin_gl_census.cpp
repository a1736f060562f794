#include "host/plugin_gl_census.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_set>

#include <GL/glcorearb.h>

namespace fx::host {

namespace {

using DlsymFn = void* (*)(void*, const char*);

#if defined(__x86_64__)
constexpr uint32_t kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr uint32_t kGlobDat = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr uint32_t kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr uint32_t kGlobDat = R_AARCH64_GLOB_DAT;
#else
#error "the GL census knows the relocations of x86-64 and AArch64 only"
#endif

// Everything below is guarded by censusMutex, except realDlsym and the real entry points, which
// are written once each before the plugin can call them.
std::mutex censusMutex;
std::unordered_set<GLuint> aliveNames[kGlObjectKinds];
GlCensusCounts counts;
DlsymFn realDlsym = nullptr;
bool installed = false;

void named(GlObjectKind kind, GLsizei n, const GLuint* names) {
    if (n <= 0 || !names) return;
    std::lock_guard<std::mutex> lock(censusMutex);
    for (GLsizei i = 0; i < n; ++i) {
        if (names[i] != 0 && aliveNames[int(kind)].insert(names[i]).second) ++counts.created;
    }
}

void deleted(GlObjectKind kind, GLsizei n, const GLuint* names) {
    if (n <= 0 || !names) return;
    std::lock_guard<std::mutex> lock(censusMutex);
    for (GLsizei i = 0; i < n; ++i) {
        if (names[i] == 0) continue;  // GL ignores 0, and so may the plugin
        if (aliveNames[int(kind)].erase(names[i]) != 0) {
            ++counts.deleted;
        } else {
            ++counts.strayDeletes;
        }
    }
}

// glGen*/glDelete* pairs: one forwarder pair per kind.
template <GlObjectKind Kind>
struct NamePair {
    static inline void(KHRONOS_APIENTRY* realGen)(GLsizei, GLuint*) = nullptr;
    static inline void(KHRONOS_APIENTRY* realDelete)(GLsizei, const GLuint*) = nullptr;
    static void KHRONOS_APIENTRY gen(GLsizei n, GLuint* names) {
        realGen(n, names);
        named(Kind, n, names);
    }
    static void KHRONOS_APIENTRY del(GLsizei n, const GLuint* names) {
        deleted(Kind, n, names);
        realDelete(n, names);
    }
};

PFNGLCREATESHADERPROC realCreateShader = nullptr;
PFNGLDELETESHADERPROC realDeleteShader = nullptr;
PFNGLCREATEPROGRAMPROC realCreateProgram = nullptr;
PFNGLDELETEPROGRAMPROC realDeleteProgram = nullptr;

GLuint KHRONOS_APIENTRY createShader(GLenum type) {
    const GLuint name = realCreateShader(type);
    named(GlObjectKind::Shader, 1, &name);
    return name;
}
void KHRONOS_APIENTRY deleteShader(GLuint name) {
    deleted(GlObjectKind::Shader, 1, &name);
    realDeleteShader(name);
}
GLuint KHRONOS_APIENTRY createProgram() {
    const GLuint name = realCreateProgram();
    named(GlObjectKind::Program, 1, &name);
    return name;
}
void KHRONOS_APIENTRY deleteProgram(GLuint name) {
    deleted(GlObjectKind::Program, 1, &name);
    realDeleteProgram(name);
}

// Build calls: each timed on the calling thread's CPU clock and the monotonic clock.
double nowMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct BuildTimer {
    bool link;
    double cpu0 = nowMs(CLOCK_THREAD_CPUTIME_ID);
    double wall0 = nowMs(CLOCK_MONOTONIC);
    explicit BuildTimer(bool isLink) : link(isLink) {}
    ~BuildTimer() {
        const double cpu = nowMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        const double wall = nowMs(CLOCK_MONOTONIC) - wall0;
        std::lock_guard<std::mutex> lock(censusMutex);
        ++counts.buildCalls;
        if (link) ++counts.linkCalls;
        counts.buildThreadCpuMs += cpu;
        counts.buildWallMs += wall;
    }
};

PFNGLCOMPILESHADERPROC realCompileShader = nullptr;
PFNGLLINKPROGRAMPROC realLinkProgram = nullptr;
PFNGLGETSHADERIVPROC realGetShaderiv = nullptr;
PFNGLGETPROGRAMIVPROC realGetProgramiv = nullptr;
PFNGLGETSHADERINFOLOGPROC realGetShaderInfoLog = nullptr;
PFNGLGETPROGRAMINFOLOGPROC realGetProgramInfoLog = nullptr;

void KHRONOS_APIENTRY compileShader(GLuint shader) {
    const BuildTimer t(false);
    realCompileShader(shader);
}
void KHRONOS_APIENTRY linkProgram(GLuint program) {
    const BuildTimer t(true);
    realLinkProgram(program);
}
void KHRONOS_APIENTRY getShaderiv(GLuint shader, GLenum name, GLint* value) {
    const BuildTimer t(false);
    realGetShaderiv(shader, name, value);
}
void KHRONOS_APIENTRY getProgramiv(GLuint program, GLenum name, GLint* value) {
    const BuildTimer t(false);
    realGetProgramiv(program, name, value);
}
void KHRONOS_APIENTRY getShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* log) {
    const BuildTimer t(false);
    realGetShaderInfoLog(shader, size, length, log);
}
void KHRONOS_APIENTRY getProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, GLchar* log) {
    const BuildTimer t(false);
    realGetProgramInfoLog(program, size, length, log);
}

// The wrapped entry points: name, where the real address goes, the forwarder handed out instead.
struct Wrapped {
    const char* name;
    void** real;
    void* forwarder;
};

template <typename Fn>
void** slot(Fn* p) {
    return reinterpret_cast<void**>(p);
}

#define FX_CENSUS_PAIR(kind, suffix)                                                                  \
    Wrapped{"glGen" #suffix, slot(&NamePair<GlObjectKind::kind>::realGen),                            \
            reinterpret_cast<void*>(&NamePair<GlObjectKind::kind>::gen)},                             \
    Wrapped{"glDelete" #suffix, slot(&NamePair<GlObjectKind::kind>::realDelete),                      \
            reinterpret_cast<void*>(&NamePair<GlObjectKind::kind>::del)}

const Wrapped kWrapped[] = {
    FX_CENSUS_PAIR(Texture, Textures),
    FX_CENSUS_PAIR(Buffer, Buffers),
    FX_CENSUS_PAIR(VertexArray, VertexArrays),
    FX_CENSUS_PAIR(Framebuffer, Framebuffers),
    FX_CENSUS_PAIR(Renderbuffer, Renderbuffers),
    FX_CENSUS_PAIR(Sampler, Samplers),
    Wrapped{"glCreateShader", slot(&realCreateShader), reinterpret_cast<void*>(&createShader)},
    Wrapped{"glDeleteShader", slot(&realDeleteShader), reinterpret_cast<void*>(&deleteShader)},
    Wrapped{"glCreateProgram", slot(&realCreateProgram), reinterpret_cast<void*>(&createProgram)},
    Wrapped{"glDeleteProgram", slot(&realDeleteProgram), reinterpret_cast<void*>(&deleteProgram)},
    Wrapped{"glCompileShader", slot(&realCompileShader), reinterpret_cast<void*>(&compileShader)},
    Wrapped{"glLinkProgram", slot(&realLinkProgram), reinterpret_cast<void*>(&linkProgram)},
    Wrapped{"glGetShaderiv", slot(&realGetShaderiv), reinterpret_cast<void*>(&getShaderiv)},
    Wrapped{"glGetProgramiv", slot(&realGetProgramiv), reinterpret_cast<void*>(&getProgramiv)},
    Wrapped{"glGetShaderInfoLog", slot(&realGetShaderInfoLog), reinterpret_cast<void*>(&getShaderInfoLog)},
    Wrapped{"glGetProgramInfoLog", slot(&realGetProgramInfoLog), reinterpret_cast<void*>(&getProgramInfoLog)},
};
#undef FX_CENSUS_PAIR

// The plugin's dlsym. The real lookup runs first, so a missing name stays missing.
void* censusDlsym(void* handle, const char* name) {
    void* found = realDlsym(handle, name);
    if (!found || !name || std::strncmp(name, "gl", 2) != 0) return found;
    for (const Wrapped& w : kWrapped) {
        if (std::strcmp(name, w.name) != 0) continue;
        {
            std::lock_guard<std::mutex> lock(censusMutex);
            ++counts.lookups;
        }
        // The same address for every lookup of one name: GL's dispatch stubs do not change.
        *w.real = found;
        return w.forwarder;
    }
    return found;
}

// The dynamic section's addresses are relocated in place by the loader on most targets and left
// as offsets on some; either way the result is an address in this process.
template <typename T>
T* dynamicAddress(const link_map* map, ElfW(Addr) value) {
    return reinterpret_cast<T*>(value < map->l_addr ? value + map->l_addr : value);
}

// Points every GOT slot of `map` bound to "dlsym" at the census' lookup; answers how many.
int hookDlsym(const link_map* map) {
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const ElfW(Rela)* tables[2] = {nullptr, nullptr};
    size_t tableBytes[2] = {0, 0};
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB: symbols = dynamicAddress<const ElfW(Sym)>(map, d->d_un.d_ptr); break;
            case DT_STRTAB: strings = dynamicAddress<const char>(map, d->d_un.d_ptr); break;
            case DT_JMPREL: tables[0] = dynamicAddress<const ElfW(Rela)>(map, d->d_un.d_ptr); break;
            case DT_PLTRELSZ: tableBytes[0] = d->d_un.d_val; break;
            case DT_RELA: tables[1] = dynamicAddress<const ElfW(Rela)>(map, d->d_un.d_ptr); break;
            case DT_RELASZ: tableBytes[1] = d->d_un.d_val; break;
            default: break;
        }
    }
    if (!symbols || !strings) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    int hooked = 0;
    for (int t = 0; t < 2; ++t) {
        if (!tables[t]) continue;
        const size_t count = tableBytes[t] / sizeof(ElfW(Rela));
        for (size_t i = 0; i < count; ++i) {
            const ElfW(Rela)& r = tables[t][i];
            const uint32_t type = ELF64_R_TYPE(r.r_info);
            if (type != kJumpSlot && type != kGlobDat) continue;
            if (std::strcmp(strings + symbols[ELF64_R_SYM(r.r_info)].st_name, "dlsym") != 0) continue;
            void** got = reinterpret_cast<void**>(map->l_addr + r.r_offset);
            // A plugin linked with full RELRO has its table read-only by now.
            const uintptr_t start = reinterpret_cast<uintptr_t>(got) & ~uintptr_t(page - 1);
            if (mprotect(reinterpret_cast<void*>(start), size_t(page), PROT_READ | PROT_WRITE) != 0) continue;
            if (*got != reinterpret_cast<void*>(&censusDlsym)) {
                if (!realDlsym) realDlsym = reinterpret_cast<DlsymFn>(*got);
                *got = reinterpret_cast<void*>(&censusDlsym);
            }
            ++hooked;
        }
    }
    return hooked;
}

}  // namespace

const char* glObjectKindName(GlObjectKind kind) {
    static const char* const kNames[kGlObjectKinds] = {"textures",  "buffers",  "vertex arrays", "framebuffers",
                                                       "renderbuffers", "samplers", "shaders",  "programs"};
    const int i = int(kind);
    return i >= 0 && i < kGlObjectKinds ? kNames[i] : "?";
}

int64_t GlCensusCounts::aliveTotal() const {
    int64_t sum = 0;
    for (int64_t a : alive) sum += a;
    return sum;
}

bool installGlCensus(const std::string& pluginPath, std::string* error) {
    if (installed) {
        if (error) *error = "the GL census is installed already";
        return false;
    }
    void* handle = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        if (error) *error = pluginPath + " is not loaded";
        return false;
    }
    link_map* map = nullptr;
    const bool haveMap = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map;
    // The RTLD_NOLOAD open took a reference of its own; the host's stays.
    const int hooked = haveMap ? hookDlsym(map) : 0;
    dlclose(handle);
    if (hooked == 0 || !realDlsym) {
        if (error) *error = pluginPath + " has no dlsym import to hook";
        return false;
    }
    installed = true;
    return true;
}

GlCensusCounts glCensus() {
    std::lock_guard<std::mutex> lock(censusMutex);
    GlCensusCounts out = counts;
    for (int k = 0; k < kGlObjectKinds; ++k) out.alive[k] = int64_t(aliveNames[k].size());
    return out;
}

}  // namespace fx::host
