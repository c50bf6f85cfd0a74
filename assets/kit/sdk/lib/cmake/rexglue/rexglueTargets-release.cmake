# Imported targets of the rexglue development SDK (Release configuration).
# Each rex::<name> target carries the include folder and, in the property
# REXGLUE_RUNTIME_FILE, the runtime library a game build ships beside itself.
get_filename_component(_rexglue_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

set(REXGLUE_LIBRARY_NAMES
  app apu apu-sdl3 base filesystem gpu gpu-xenos-d3d12 gpu-xenos-null gpu-xenos-vulkan
  hid hid-sdl3 hid-xinput kernel ppc ui ui-sdl3 xam xbdm)

foreach(_rexglue_name IN LISTS REXGLUE_LIBRARY_NAMES)
  if(NOT TARGET rex::${_rexglue_name})
    add_library(rex::${_rexglue_name} INTERFACE IMPORTED)
    set_target_properties(rex::${_rexglue_name} PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${_rexglue_prefix}/include"
      REXGLUE_RUNTIME_FILE "${_rexglue_prefix}/bin/rex${_rexglue_name}.dll")
  endif()
endforeach()

# Everything a title links: the whole runtime and SDL3.
if(NOT TARGET rex::runtime)
  add_library(rex::runtime INTERFACE IMPORTED)
  list(TRANSFORM REXGLUE_LIBRARY_NAMES PREPEND "rex::" OUTPUT_VARIABLE _rexglue_targets)
  set_target_properties(rex::runtime PROPERTIES
    INTERFACE_LINK_LIBRARIES "${_rexglue_targets};SDL3::SDL3")
endif()

unset(_rexglue_name)
unset(_rexglue_targets)
unset(_rexglue_prefix)
