# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix). The POSIX
# thread model is required: std::thread, std::mutex and std::condition_variable come from it.
# Test programs run under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_fx_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_fx_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_fx_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_fx_triple}-windres)
# windres preprocesses with "${_fx_triple}-gcc", a name that exists only through Debian's
# alternatives; the POSIX compiler named outright is always there.
set(CMAKE_RC_FLAGS_INIT "--preprocessor=${_fx_triple}-gcc-posix --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED")
set(CMAKE_OBJDUMP ${_fx_triple}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${_fx_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program the build makes depends on Windows system DLLs only: the C++ run time, libgcc and
# winpthread are linked in, so nothing has to be copied beside a test program or the plugin.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
