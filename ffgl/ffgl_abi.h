#pragma once
// The FFGL 2.x binary interface between a host and this plugin: the exchanged union, function
// codes, result codes, parameter types and the plain C records passed by pointer. Nothing here is
// taken from the SDK; every size and offset is pinned below, and the same header is compiled for
// Windows (MSVC, x64 and x86), macOS (arm64, x86_64) and Linux by a test, so a layout fault fails
// the build instead of a show.
//
// Sections: scalar types and the union; result, type and function codes; records; the layout
// table (static_asserts); union and float bit helpers.
//
// Only freestanding C headers are included so that the cross-target syntax check needs no system
// headers of the other platforms.
#include <stddef.h>
#include <stdint.h>

namespace fx {

using FFResult = uint32_t;
using FFUInt16 = uint16_t;
using FFUInt32 = uint32_t;
using FFUInt64 = uint64_t;
using FFGLuint = uint32_t;  // GLuint is 32-bit unsigned on every platform we build for
using FFInstanceID = void*;

// Numbers travel in the low 32 bits (float values as their IEEE-754 bits), pointers in the
// whole union. Answers always clear the full union first so the upper half is never left
// indeterminate.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};

// Host log function of SetLogCallback. Windows declares it __stdcall (a no-op on x64).
#if defined(_WIN32)
using PFNLog = void(__stdcall*)(const char* message);
#else
using PFNLog = void (*)(const char* message);
#endif

// Results, booleans and capability answers.
inline constexpr FFResult FF_SUCCESS = 0;
inline constexpr FFResult FF_FAIL = 0xFFFFFFFFu;
inline constexpr uint32_t FF_TRUE = 1;
inline constexpr uint32_t FF_FALSE = 0;
inline constexpr uint32_t FF_SUPPORTED = 1;
inline constexpr uint32_t FF_UNSUPPORTED = 0;
inline constexpr uint32_t FF_INPUT_NOTINUSE = 0;
inline constexpr uint32_t FF_INPUT_INUSE = 1;

// Plugin types.
inline constexpr uint32_t FF_EFFECT = 0;
inline constexpr uint32_t FF_SOURCE = 1;
inline constexpr uint32_t FF_MIXER = 2;

// Function codes (only the numbers are binary interface; the names follow FFGL 2.2).
inline constexpr uint32_t FF_GET_INFO = 0;
inline constexpr uint32_t FF_INITIALISE = 1;  // retired: FFGL 2 refuses 1.x hosts on purpose
inline constexpr uint32_t FF_DEINITIALISE = 2;
inline constexpr uint32_t FF_PROCESS_FRAME = 3;  // retired
inline constexpr uint32_t FF_GET_NUM_PARAMETERS = 4;
inline constexpr uint32_t FF_GET_PARAMETER_NAME = 5;
inline constexpr uint32_t FF_GET_PARAMETER_DEFAULT = 6;
inline constexpr uint32_t FF_GET_PARAMETER_DISPLAY = 7;
inline constexpr uint32_t FF_SET_PARAMETER = 8;
inline constexpr uint32_t FF_GET_PARAMETER = 9;
inline constexpr uint32_t FF_GET_PLUGIN_CAPS = 10;
inline constexpr uint32_t FF_INSTANTIATE = 11;    // retired
inline constexpr uint32_t FF_DEINSTANTIATE = 12;  // retired
inline constexpr uint32_t FF_GET_EXTENDED_INFO = 13;
inline constexpr uint32_t FF_PROCESS_FRAME_COPY = 14;  // retired
inline constexpr uint32_t FF_GET_PARAMETER_TYPE = 15;
inline constexpr uint32_t FF_GET_INPUT_STATUS = 16;
inline constexpr uint32_t FF_PROCESS_OPENGL = 17;
inline constexpr uint32_t FF_INSTANTIATE_GL = 18;
inline constexpr uint32_t FF_DEINSTANTIATE_GL = 19;
inline constexpr uint32_t FF_SET_TIME = 20;
inline constexpr uint32_t FF_CONNECT = 21;
inline constexpr uint32_t FF_DISCONNECT = 22;
inline constexpr uint32_t FF_RESIZE = 23;
inline constexpr uint32_t FF_GET_NUM_PARAMETER_ELEMENTS = 31;
inline constexpr uint32_t FF_GET_PARAMETER_USAGE = 32;
inline constexpr uint32_t FF_GET_PLUGIN_SHORT_NAME = 33;
inline constexpr uint32_t FF_INITIALISE_V2 = 34;
inline constexpr uint32_t FF_GET_PARAMETER_ELEMENT_NAME = 35;
inline constexpr uint32_t FF_GET_PARAMETER_ELEMENT_VALUE = 36;
inline constexpr uint32_t FF_SET_PARAMETER_ELEMENT_VALUE = 37;
inline constexpr uint32_t FF_SET_BEATINFO = 38;
inline constexpr uint32_t FF_SET_HOSTINFO = 39;
inline constexpr uint32_t FF_SET_SAMPLERATE = 40;
inline constexpr uint32_t FF_GET_RANGE = 41;
inline constexpr uint32_t FF_GET_THUMBNAIL = 42;
inline constexpr uint32_t FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43;
inline constexpr uint32_t FF_GET_FILE_PARAMETER_EXTENSION = 44;
inline constexpr uint32_t FF_GET_PARAMETER_VISIBILITY = 45;
inline constexpr uint32_t FF_GET_PARAMETER_EVENTS = 46;
inline constexpr uint32_t FF_GET_NUM_ELEMENT_SEPARATORS = 47;
inline constexpr uint32_t FF_GET_SEPARATOR_ELEMENT_INDEX = 48;
inline constexpr uint32_t FF_ENABLE_PLUGIN_CAP = 49;
inline constexpr uint32_t FF_GET_PARAM_GROUP = 50;
inline constexpr uint32_t FF_GET_PARAM_DISPLAY_NAME = 51;

// Capability codes of FF_GET_PLUGIN_CAPS (others answer FF_FALSE: the CPU frame formats 0 to 3 and
// copy-or-in-place 15 of FFGL 1.x, unassigned and unknown codes; the retired OpenGL code 4 too).
inline constexpr uint32_t FF_CAP_PROCESS_OPENGL = 4;
inline constexpr uint32_t FF_CAP_SET_TIME = 5;
inline constexpr uint32_t FF_CAP_MINIMUM_INPUT_FRAMES = 10;
inline constexpr uint32_t FF_CAP_MAXIMUM_INPUT_FRAMES = 11;
inline constexpr uint32_t FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16;

// Parameter types.
inline constexpr uint32_t FF_TYPE_BOOLEAN = 0;
inline constexpr uint32_t FF_TYPE_EVENT = 1;
inline constexpr uint32_t FF_TYPE_RED = 2;
inline constexpr uint32_t FF_TYPE_GREEN = 3;
inline constexpr uint32_t FF_TYPE_BLUE = 4;
inline constexpr uint32_t FF_TYPE_XPOS = 5;
inline constexpr uint32_t FF_TYPE_YPOS = 6;
inline constexpr uint32_t FF_TYPE_STANDARD = 10;
inline constexpr uint32_t FF_TYPE_OPTION = 11;
inline constexpr uint32_t FF_TYPE_BUFFER = 12;
inline constexpr uint32_t FF_TYPE_INTEGER = 13;
inline constexpr uint32_t FF_TYPE_FILE = 14;
inline constexpr uint32_t FF_TYPE_TEXT = 100;
inline constexpr uint32_t FF_TYPE_HUE = 200;
inline constexpr uint32_t FF_TYPE_SATURATION = 201;
inline constexpr uint32_t FF_TYPE_BRIGHTNESS = 202;
inline constexpr uint32_t FF_TYPE_ALPHA = 203;

// Parameter usage.
inline constexpr uint32_t FF_USAGE_STANDARD = 0;
inline constexpr uint32_t FF_USAGE_FFT = 1;

// Parameter event flags (OR-ed per parameter, delivered once per consume).
inline constexpr uint64_t FF_EVENT_FLAG_VISIBILITY = 0x01;
inline constexpr uint64_t FF_EVENT_FLAG_DISPLAY_NAME = 0x02;
inline constexpr uint64_t FF_EVENT_FLAG_VALUE = 0x04;
inline constexpr uint64_t FF_EVENT_FLAG_ELEMENTS = 0x08;

// Records. Strings marked "no terminator" are fixed fields the host reads by length.
struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];  // no terminator
    char PluginName[16];     // no terminator when 16 characters long
    uint32_t PluginType;
};

struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;  // float bits, or const char* for text and file parameters
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;  // 0..1 within the bar
};

struct SetHostinfoStruct {
    const char* name;  // host-owned
    const char* version;
};

struct RangeStruct {
    float min;
    float max;
};

struct GetRangeStruct {
    uint32_t parameterNumber;  // in
    RangeStruct range;         // out
};

struct StringBufferStruct {
    char* address;        // host buffer
    uint32_t maxToWrite;  // bytes the plugin may write; it writes no terminator
};

struct GetStringStruct {
    uint32_t parameterNumber;
    StringBufferStruct stringBuffer;
};

struct GetThumbnailStruct {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;  // null: size-only query
};

// Bottom-left corner and size in pixels.
struct FFGLViewportStruct {
    FFGLuint x;
    FFGLuint y;
    FFGLuint width;
    FFGLuint height;
};

struct FFGLTextureStruct {
    uint32_t Width;           // used content width
    uint32_t Height;
    uint32_t HardwareWidth;   // allocated width (>= Width)
    uint32_t HardwareHeight;
    FFGLuint Handle;          // GL_TEXTURE_2D name
};

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;  // entries may be null
    FFGLuint HostFBO;
};

struct GetParameterElementNameStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct GetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

struct GetSeparatorElementIndexStruct {
    uint32_t ParameterNumber;
    uint32_t SeparatorIndex;
};

struct GetFileParameterExtensionStruct {
    uint32_t ParameterNumber;
    uint32_t ExtensionNumber;
};

struct ParamEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};

struct GetParamEventsStruct {
    uint32_t numEvents;        // in: capacity; out: written or pending
    ParamEventStruct* events;  // null: count pending only
};

// ---- Layout table: (record, field, offset, size) for 64-bit and 32-bit targets ----
namespace abi_layout {
inline constexpr bool kPtr64 = sizeof(void*) == 8;
// Pointer-sized quantity: P(8, 4) on 64-bit and 32-bit targets.
constexpr size_t P(size_t on64, size_t on32) { return kPtr64 ? on64 : on32; }
}  // namespace abi_layout

#define FX_ABI_FIELD(T, f, off, sz)                                       \
    static_assert(offsetof(T, f) == (off), #T "." #f " offset");          \
    static_assert(sizeof(((T*)nullptr)->f) == (sz), #T "." #f " size")
#define FX_ABI_SIZE(T, sz) static_assert(sizeof(T) == (sz), #T " size")

using abi_layout::P;

FX_ABI_SIZE(FFMixed, P(8, 4));
FX_ABI_FIELD(FFMixed, UIntValue, 0, 4);
FX_ABI_FIELD(FFMixed, PointerValue, 0, P(8, 4));
static_assert(alignof(FFMixed) == P(8, 4), "FFMixed align");
FX_ABI_SIZE(FFInstanceID, P(8, 4));
FX_ABI_SIZE(FFResult, 4);
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE-754 single and double");

FX_ABI_SIZE(PluginInfoStruct, 32);
FX_ABI_FIELD(PluginInfoStruct, APIMajorVersion, 0, 4);
FX_ABI_FIELD(PluginInfoStruct, APIMinorVersion, 4, 4);
FX_ABI_FIELD(PluginInfoStruct, PluginUniqueID, 8, 4);
FX_ABI_FIELD(PluginInfoStruct, PluginName, 12, 16);
FX_ABI_FIELD(PluginInfoStruct, PluginType, 28, 4);

FX_ABI_SIZE(PluginExtendedInfoStruct, P(40, 24));
FX_ABI_FIELD(PluginExtendedInfoStruct, PluginMajorVersion, 0, 4);
FX_ABI_FIELD(PluginExtendedInfoStruct, PluginMinorVersion, 4, 4);
FX_ABI_FIELD(PluginExtendedInfoStruct, Description, 8, P(8, 4));
FX_ABI_FIELD(PluginExtendedInfoStruct, About, P(16, 12), P(8, 4));
FX_ABI_FIELD(PluginExtendedInfoStruct, FreeFrameExtendedDataSize, P(24, 16), 4);
FX_ABI_FIELD(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock, P(32, 20), P(8, 4));

FX_ABI_SIZE(SetParameterStruct, P(16, 8));
FX_ABI_FIELD(SetParameterStruct, ParameterNumber, 0, 4);
FX_ABI_FIELD(SetParameterStruct, NewParameterValue, P(8, 4), P(8, 4));

FX_ABI_SIZE(SetBeatinfoStruct, 8);
FX_ABI_FIELD(SetBeatinfoStruct, bpm, 0, 4);
FX_ABI_FIELD(SetBeatinfoStruct, barPhase, 4, 4);

FX_ABI_SIZE(SetHostinfoStruct, P(16, 8));
FX_ABI_FIELD(SetHostinfoStruct, name, 0, P(8, 4));
FX_ABI_FIELD(SetHostinfoStruct, version, P(8, 4), P(8, 4));

FX_ABI_SIZE(RangeStruct, 8);
FX_ABI_FIELD(RangeStruct, min, 0, 4);
FX_ABI_FIELD(RangeStruct, max, 4, 4);

FX_ABI_SIZE(GetRangeStruct, 12);
FX_ABI_FIELD(GetRangeStruct, parameterNumber, 0, 4);
FX_ABI_FIELD(GetRangeStruct, range, 4, 8);

FX_ABI_SIZE(StringBufferStruct, P(16, 8));
FX_ABI_FIELD(StringBufferStruct, address, 0, P(8, 4));
FX_ABI_FIELD(StringBufferStruct, maxToWrite, P(8, 4), 4);

FX_ABI_SIZE(GetStringStruct, P(24, 12));
FX_ABI_FIELD(GetStringStruct, parameterNumber, 0, 4);
FX_ABI_FIELD(GetStringStruct, stringBuffer, P(8, 4), P(16, 8));

FX_ABI_SIZE(GetThumbnailStruct, P(16, 12));
FX_ABI_FIELD(GetThumbnailStruct, width, 0, 4);
FX_ABI_FIELD(GetThumbnailStruct, height, 4, 4);
FX_ABI_FIELD(GetThumbnailStruct, rgbaPixelBuffer, 8, P(8, 4));

FX_ABI_SIZE(FFGLViewportStruct, 16);
FX_ABI_FIELD(FFGLViewportStruct, x, 0, 4);
FX_ABI_FIELD(FFGLViewportStruct, y, 4, 4);
FX_ABI_FIELD(FFGLViewportStruct, width, 8, 4);
FX_ABI_FIELD(FFGLViewportStruct, height, 12, 4);

FX_ABI_SIZE(FFGLTextureStruct, 20);
FX_ABI_FIELD(FFGLTextureStruct, Width, 0, 4);
FX_ABI_FIELD(FFGLTextureStruct, Height, 4, 4);
FX_ABI_FIELD(FFGLTextureStruct, HardwareWidth, 8, 4);
FX_ABI_FIELD(FFGLTextureStruct, HardwareHeight, 12, 4);
FX_ABI_FIELD(FFGLTextureStruct, Handle, 16, 4);

FX_ABI_SIZE(ProcessOpenGLStruct, P(24, 12));
FX_ABI_FIELD(ProcessOpenGLStruct, numInputTextures, 0, 4);
FX_ABI_FIELD(ProcessOpenGLStruct, inputTextures, P(8, 4), P(8, 4));
FX_ABI_FIELD(ProcessOpenGLStruct, HostFBO, P(16, 8), 4);

FX_ABI_SIZE(GetParameterElementNameStruct, 8);
FX_ABI_FIELD(GetParameterElementNameStruct, ParameterNumber, 0, 4);
FX_ABI_FIELD(GetParameterElementNameStruct, ElementNumber, 4, 4);
FX_ABI_SIZE(GetParameterElementValueStruct, 8);
FX_ABI_FIELD(GetParameterElementValueStruct, ParameterNumber, 0, 4);
FX_ABI_FIELD(GetParameterElementValueStruct, ElementNumber, 4, 4);

FX_ABI_SIZE(SetParameterElementValueStruct, P(16, 12));
FX_ABI_FIELD(SetParameterElementValueStruct, ParameterNumber, 0, 4);
FX_ABI_FIELD(SetParameterElementValueStruct, ElementNumber, 4, 4);
FX_ABI_FIELD(SetParameterElementValueStruct, NewParameterValue, 8, P(8, 4));

FX_ABI_SIZE(GetSeparatorElementIndexStruct, 8);
FX_ABI_FIELD(GetSeparatorElementIndexStruct, ParameterNumber, 0, 4);
FX_ABI_FIELD(GetSeparatorElementIndexStruct, SeparatorIndex, 4, 4);
FX_ABI_SIZE(GetFileParameterExtensionStruct, 8);
FX_ABI_FIELD(GetFileParameterExtensionStruct, ParameterNumber, 0, 4);
FX_ABI_FIELD(GetFileParameterExtensionStruct, ExtensionNumber, 4, 4);

// uint64 is only 4-aligned on i686 System V, which shrinks this record to 12 bytes there.
#if defined(__i386__) && !defined(_WIN32)
FX_ABI_SIZE(ParamEventStruct, 12);
FX_ABI_FIELD(ParamEventStruct, eventFlags, 4, 8);
#else
FX_ABI_SIZE(ParamEventStruct, 16);
FX_ABI_FIELD(ParamEventStruct, eventFlags, 8, 8);
#endif
FX_ABI_FIELD(ParamEventStruct, ParameterNumber, 0, 4);

FX_ABI_SIZE(GetParamEventsStruct, P(16, 8));
FX_ABI_FIELD(GetParamEventsStruct, numEvents, 0, 4);
FX_ABI_FIELD(GetParamEventsStruct, events, P(8, 4), P(8, 4));

#undef FX_ABI_FIELD
#undef FX_ABI_SIZE

// The union holding a number (upper half cleared, so a host reading the whole union sees the
// number alone) or a pointer.
inline FFMixed mixedNumber(uint32_t v) {
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
}
inline FFMixed mixedPointer(const void* p) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

// Float values cross the interface as their bit pattern.
inline uint32_t floatBits(float f) {
    uint32_t u;
    __builtin_memcpy(&u, &f, sizeof u);
    return u;
}
inline float bitsFloat(uint32_t u) {
    float f;
    __builtin_memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace fx
