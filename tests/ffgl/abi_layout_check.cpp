// Compiled once per target triple by clang (see CMakeLists.txt): the layout table in ffgl_abi.h
// fails the compile on any target whose sizes or offsets differ from what hosts use.
#include "ffgl/ffgl_abi.h"

static_assert(fx::FF_FAIL == 0xFFFFFFFFu && fx::FF_SUCCESS == 0, "result codes");
static_assert(fx::FF_INSTANTIATE_GL == 18 && fx::FF_GET_PARAM_DISPLAY_NAME == 51, "function codes");
