# Clipper 6.4.2 (Debian's libpolyclipping). On Linux it comes from the system through pkg-config;
# a cross build points BEADRUN_CLIPPER_SOURCE at clipper.cpp from Debian's source package and the
# library is compiled into the plugin instead.
set(BEADRUN_CLIPPER_SOURCE "" CACHE FILEPATH "clipper.cpp to compile in place of the system library")
if(BEADRUN_CLIPPER_SOURCE)
  add_library(fx_clipper STATIC "${BEADRUN_CLIPPER_SOURCE}")
  get_filename_component(_clipper_dir "${BEADRUN_CLIPPER_SOURCE}" DIRECTORY)
  target_include_directories(fx_clipper SYSTEM PUBLIC "${_clipper_dir}")
  target_compile_options(fx_clipper PRIVATE -w)
  add_library(Beadrun::clipper ALIAS fx_clipper)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
  add_library(Beadrun::clipper ALIAS PkgConfig::POLYCLIPPING)
endif()
