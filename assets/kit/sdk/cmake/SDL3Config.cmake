# SDL3 as carried by the rexglue development SDK.
set(SDL3_VERSION 3.2.10)
include("${CMAKE_CURRENT_LIST_DIR}/SDL3sharedTargets-release.cmake")
if(NOT TARGET SDL3::SDL3)
  add_library(SDL3::SDL3 INTERFACE IMPORTED)
  set_target_properties(SDL3::SDL3 PROPERTIES INTERFACE_LINK_LIBRARIES SDL3::SDL3-shared)
endif()
set(SDL3_FOUND TRUE)
