# Imported shared SDL3 of the rexglue development SDK (Release configuration).
get_filename_component(_sdl3_prefix "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT TARGET SDL3::SDL3-shared)
  add_library(SDL3::SDL3-shared INTERFACE IMPORTED)
  set_target_properties(SDL3::SDL3-shared PROPERTIES
    REXGLUE_RUNTIME_FILE "${_sdl3_prefix}/bin/SDL3.dll")
endif()
unset(_sdl3_prefix)
