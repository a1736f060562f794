# Clipper 6.4.2 from Debian's source package libpolyclipping, compiled into the plugin (and the
# tools and tests that need it) so that no build depends on libpolyclipping at run time.
# scripts/setup.sh unpacks the source below deps/ (scripts/clipper-source.sh); a cross build
# names its clipper.cpp through BEADRUN_CLIPPER_SOURCE. Without either, the system library is
# used through pkg-config, and the plugin then needs libpolyclipping.so on the host machine.
set(BEADRUN_CLIPPER_SOURCE "" CACHE FILEPATH "clipper.cpp to compile in place of the system library")
set(_clipper_source "${BEADRUN_CLIPPER_SOURCE}")
if(NOT _clipper_source)
  file(GLOB _clipper_found "${CMAKE_SOURCE_DIR}/deps/*/cpp/clipper.cpp")
  if(_clipper_found)
    list(GET _clipper_found 0 _clipper_source)
  endif()
endif()
if(_clipper_source)
  add_library(fx_clipper STATIC "${_clipper_source}")
  get_filename_component(_clipper_dir "${_clipper_source}" DIRECTORY)
  target_include_directories(fx_clipper SYSTEM PUBLIC "${_clipper_dir}")
  target_compile_options(fx_clipper PRIVATE -w)
  add_library(Beadrun::clipper ALIAS fx_clipper)
else()
  message(WARNING "Clipper source not found (bash scripts/clipper-source.sh): linking the system "
                  "libpolyclipping, which the plugin then needs at run time")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
  add_library(Beadrun::clipper ALIAS PkgConfig::POLYCLIPPING)
endif()
