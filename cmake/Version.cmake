# The release version, set once in project(); the tools print it (fx_version: a generated header)
# and the Windows plugin carries it in its version resource. The FFGL identity's plugin version is
# the plugin's interface version and does not follow releases.
configure_file("${CMAKE_SOURCE_DIR}/cmake/beadrun_version.h.in" "${CMAKE_BINARY_DIR}/generated/beadrun_version.h" @ONLY)
add_library(fx_version INTERFACE)
target_include_directories(fx_version INTERFACE "${CMAKE_BINARY_DIR}/generated")

if(WIN32 AND TARGET Beadrun)
  enable_language(RC)
  configure_file("${CMAKE_SOURCE_DIR}/cmake/Beadrun.rc.in" "${CMAKE_BINARY_DIR}/generated/Beadrun.rc" @ONLY)
  target_sources(Beadrun PRIVATE "${CMAKE_BINARY_DIR}/generated/Beadrun.rc")
endif()
