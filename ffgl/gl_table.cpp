#include "ffgl/gl_table.h"

#include <iterator>

namespace fx {

GlTable gl;

namespace {

constexpr const char* kNames[] = {
#define FX_GL_NAME(member, name, upper) "gl" #name,
    FX_GL_FUNCTIONS(FX_GL_NAME)
#undef FX_GL_NAME
};

}  // namespace

bool loadGlTable(GlProcLookup lookup) {
    GlTable table;
    if (!lookup) {
        gl = table;
        return false;
    }
    bool all = true;
#define FX_GL_LOAD(member, name, upper)                                        \
    table.member = reinterpret_cast<PFNGL##upper##PROC>(lookup("gl" #name)); \
    all = all && table.member != nullptr;
    FX_GL_FUNCTIONS(FX_GL_LOAD)
#undef FX_GL_LOAD
    gl = all ? table : GlTable{};
    return all;
}

int glTableSize() { return static_cast<int>(std::size(kNames)); }

const char* glTableName(int index) {
    return index >= 0 && index < glTableSize() ? kNames[index] : nullptr;
}

}  // namespace fx
