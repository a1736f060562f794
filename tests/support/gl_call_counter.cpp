/*
 * Each wrapped entry gets its own Forwarder instantiation, which bumps its slot in counts and
 * calls on through realTable, the copy saved before the swap. This state is file-wide because a GL
 * entry point is a plain function with no object to carry it.
 */
#include "tests/support/gl_call_counter.h"

#include <cstring>

namespace fx::test {

namespace {

enum EntryIndex : int {
#define FX_GL_INDEX(member, name, upper) kEntry_##member,
    FX_GL_FUNCTIONS(FX_GL_INDEX)
#undef FX_GL_INDEX
    kEntryCount
};

GlTable realTable;
int counts[kEntryCount] = {};
bool installed = false;

template <typename Fn>
struct Forwarder;

template <typename R, typename... Args>
struct Forwarder<R(KHRONOS_APIENTRY*)(Args...)> {
    // Index and Member are template arguments, so two entries with the same signature still get
    // separate functions and counts.
    template <int Index, R(KHRONOS_APIENTRY* GlTable::*Member)(Args...)>
    static R KHRONOS_APIENTRY call(Args... args) {
        ++counts[Index];
        return (realTable.*Member)(args...);
    }
};

}  // namespace

GlCallCounter::GlCallCounter() {
    if (installed) return;
    installed = true;
    realTable = gl;
    reset();
// Null entries stay null, so code testing for a missing function still sees it missing.
#define FX_GL_WRAP(member, name, upper)                                                                     \
    if (gl.member)                                                                                          \
        gl.member = &Forwarder<PFNGL##upper##PROC>::template call<kEntry_##member, &GlTable::member>;
    FX_GL_FUNCTIONS(FX_GL_WRAP)
#undef FX_GL_WRAP
}

GlCallCounter::~GlCallCounter() {
    gl = realTable;
    installed = false;
}

int GlCallCounter::count(const std::string& glName) const {
    for (int i = 0; i < kEntryCount; ++i) {
        // Relies on glTableName numbering entries in FX_GL_FUNCTIONS order, as EntryIndex does.
        if (glName == glTableName(i)) return counts[i];
    }
    return 0;
}

int GlCallCounter::total() const {
    int sum = 0;
    for (int c : counts) sum += c;
    return sum;
}

void GlCallCounter::reset() { std::memset(counts, 0, sizeof counts); }

}  // namespace fx::test
