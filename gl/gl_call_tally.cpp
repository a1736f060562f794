#include "gl/gl_call_tally.h"

#include <cstring>
#include <type_traits>

namespace fx {

namespace {

enum EntryIndex : int {
#define FX_GL_INDEX(member, name, upper) kEntry_##member,
    FX_GL_FUNCTIONS(FX_GL_INDEX)
#undef FX_GL_INDEX
    kEntryCount
};

GlTable realTable;
int64_t counts[kEntryCount] = {};
int64_t bytes = 0;
bool sinkMode = false;
int32_t sinkViewport[4] = {0, 0, 0, 0};
bool installed = false;
// Names handed out by the gen entries in sink mode, from far above what a driver gives a test
// process, so that a texture or buffer made during a measured frame succeeds as it would with a
// driver instead of failing on name 0.
constexpr GLuint kSinkFirstName = 0x40000000u;
GLuint nextSinkName = kSinkFirstName;
bool sinkNamesGiven = false;

template <typename Fn>
struct Forwarder;

template <typename R, typename... Args>
struct Forwarder<R(KHRONOS_APIENTRY*)(Args...)> {
    template <int Index, R(KHRONOS_APIENTRY* GlTable::*Member)(Args...)>
    static R KHRONOS_APIENTRY call(Args... args) {
        ++counts[Index];
        if (sinkMode) return R();
        return (realTable.*Member)(args...);
    }
};

int64_t texelBytes(GLenum format, GLenum type) {
    const int64_t channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_RG ? 2 : 1;
    const int64_t size = (type == GL_FLOAT || type == GL_INT || type == GL_UNSIGNED_INT) ? 4 : 1;
    return channels * size;
}

void KHRONOS_APIENTRY texImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                                 GLenum format, GLenum type, const void* pixels) {
    ++counts[kEntry_texImage2D];
    if (pixels) bytes += int64_t(w) * h * texelBytes(format, type);
    if (!sinkMode) realTable.texImage2D(target, level, internal, w, h, border, format, type, pixels);
}

void KHRONOS_APIENTRY texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                                    GLenum format, GLenum type, const void* pixels) {
    ++counts[kEntry_texSubImage2D];
    if (pixels) bytes += int64_t(w) * h * texelBytes(format, type);
    if (!sinkMode) realTable.texSubImage2D(target, level, x, y, w, h, format, type, pixels);
}

void KHRONOS_APIENTRY bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    ++counts[kEntry_bufferData];
    if (data) bytes += int64_t(size);
    if (!sinkMode) realTable.bufferData(target, size, data, usage);
}

void KHRONOS_APIENTRY bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    ++counts[kEntry_bufferSubData];
    bytes += int64_t(size);
    if (!sinkMode) realTable.bufferSubData(target, offset, size, data);
}

void KHRONOS_APIENTRY getIntegerv(GLenum pname, GLint* data) {
    ++counts[kEntry_getIntegerv];
    if (!sinkMode) return realTable.getIntegerv(pname, data);
    if (pname == GL_VIEWPORT) {
        std::memcpy(data, sinkViewport, sizeof sinkViewport);
    } else if (data) {
        *data = 0;
    }
}

template <int Index, PFNGLGENTEXTURESPROC GlTable::*Member>
void KHRONOS_APIENTRY genNames(GLsizei n, GLuint* names) {
    ++counts[Index];
    if (!sinkMode) return (realTable.*Member)(n, names);
    for (GLsizei i = 0; i < n; ++i) names[i] = nextSinkName++;
    sinkNamesGiven = sinkNamesGiven || n > 0;
}

GLenum KHRONOS_APIENTRY getError() {
    ++counts[kEntry_getError];
    return sinkMode ? GLenum(GL_NO_ERROR) : realTable.getError();
}

}  // namespace

GlCallTally::GlCallTally(bool sink, const int32_t viewport[4]) {
    if (installed) return;
    installed = true;
    realTable = gl;
    sinkMode = sink;
    if (viewport) std::memcpy(sinkViewport, viewport, sizeof sinkViewport);
    reset();
#define FX_GL_WRAP(member, name, upper) \
    if (gl.member) gl.member = &Forwarder<PFNGL##upper##PROC>::template call<kEntry_##member, &GlTable::member>;
    FX_GL_FUNCTIONS(FX_GL_WRAP)
#undef FX_GL_WRAP
    gl.texImage2D = &texImage2D;
    gl.texSubImage2D = &texSubImage2D;
    gl.bufferData = &bufferData;
    gl.bufferSubData = &bufferSubData;
    gl.getIntegerv = &getIntegerv;
    gl.getError = &getError;
    static_assert(std::is_same_v<PFNGLGENTEXTURESPROC, PFNGLGENBUFFERSPROC> &&
                      std::is_same_v<PFNGLGENTEXTURESPROC, PFNGLGENVERTEXARRAYSPROC> &&
                      std::is_same_v<PFNGLGENTEXTURESPROC, PFNGLGENFRAMEBUFFERSPROC>,
                  "one forwarder shape for the gen entries");
    // An entry the table lacks stays missing, as the other forwarders leave it.
    if (gl.genTextures) gl.genTextures = &genNames<kEntry_genTextures, &GlTable::genTextures>;
    if (gl.genBuffers) gl.genBuffers = &genNames<kEntry_genBuffers, &GlTable::genBuffers>;
    if (gl.genVertexArrays) gl.genVertexArrays = &genNames<kEntry_genVertexArrays, &GlTable::genVertexArrays>;
    if (gl.genFramebuffers) gl.genFramebuffers = &genNames<kEntry_genFramebuffers, &GlTable::genFramebuffers>;
}

GlCallTally::~GlCallTally() {
    gl = realTable;
    installed = false;
    sinkMode = false;
}

int64_t GlCallTally::total() const {
    int64_t sum = 0;
    for (int64_t c : counts) sum += c;
    return sum;
}

int64_t GlCallTally::uploadBytes() const { return bytes; }

bool GlCallTally::takeSinkNames() {
    const bool given = sinkNamesGiven;
    sinkNamesGiven = false;
    return given;
}

int64_t GlCallTally::count(const char* glName) const {
    for (int i = 0; i < kEntryCount; ++i) {
        if (std::strcmp(glName, glTableName(i)) == 0) return counts[i];
    }
    return 0;
}

int64_t GlCallTally::callsAt(int index) const { return index >= 0 && index < kEntryCount ? counts[index] : 0; }

void GlCallTally::reset() {
    std::memset(counts, 0, sizeof counts);
    bytes = 0;
}

}  // namespace fx
