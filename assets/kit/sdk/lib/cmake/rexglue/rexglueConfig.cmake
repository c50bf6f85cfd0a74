# rexglue development SDK: CMake package of the recompilation runtime.
#
# The development runtime is header-only on the build side: its libraries are
# interface targets, and the runtime libraries in bin/ are staged beside the
# game's executables by rexglue_stage_runtime() (rexglueModules-Release.cmake).
get_filename_component(REXGLUE_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(rexglue_VERSION 0.1.25)

include(CMakeFindDependencyMacro)
if(NOT TARGET SDL3::SDL3)
  # The SDK carries its own SDL3 package; never pick up another one.
  find_dependency(SDL3 CONFIG PATHS "${REXGLUE_PREFIX}/cmake" NO_DEFAULT_PATH)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/rexglueTargets-release.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/rexglueModules-Release.cmake")

set(REXGLUE_IDENTITY_FILE "${REXGLUE_PREFIX}/morvanta-sdk.id")
set(rexglue_FOUND TRUE)
