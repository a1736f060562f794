# The plugin module: Beadrun.so / Beadrun.dll, no "lib" prefix, exporting only plugMain and
# SetLogCallback (everything else is hidden by the visibility preset).
if(TARGET fx_effect AND TARGET fx_ffgl)
  add_library(Beadrun MODULE "${CMAKE_SOURCE_DIR}/effect/plugin_module.cpp")
  set_target_properties(Beadrun PROPERTIES PREFIX "" OUTPUT_NAME "Beadrun"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
  # Whole-archive so that the exported functions and the static registration are kept.
  target_link_libraries(Beadrun PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,fx_effect>" fx_ffgl)
  if(NOT WIN32 AND NOT APPLE)
    # libstdc++ and libgcc are linked in, so that the module needs only glibc's own libraries
    # whatever C++ run time the host ships; the version script keeps every symbol of theirs (and
    # Clipper's) out of the dynamic table, so they never bind to the host's copies.
    target_link_options(Beadrun PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL
      -static-libstdc++ -static-libgcc "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/Beadrun.map")
    set_property(TARGET Beadrun APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/Beadrun.map")
    # effect/plugin_module.cpp then releases that run time's exception pool as the module unloads.
    target_compile_definitions(Beadrun PRIVATE BEADRUN_STATIC_CXX_RUNTIME=1)
  endif()
  if(WIN32)
    # The module definition names the two exports exactly (undecorated); -static links libstdc++,
    # libgcc and winpthread in, so the DLL imports Windows system DLLs only.
    target_sources(Beadrun PRIVATE "${CMAKE_SOURCE_DIR}/cmake/Beadrun.def")
    # No link time in the PE header: the same commit links the same bytes (the package script
    # stamps its stripped copy with the commit's time).
    target_link_options(Beadrun PRIVATE -static -Wl,--exclude-all-symbols -Wl,--no-insert-timestamp)
  endif()
endif()
