# The development kit's disc extractor as the Disc tool package, its pinned
# digest, and a disc image of the demo game copy for the tests.
#
# A packager who sets MORVANTA_DISC_SHA256 to the real package's digest keeps
# that value; while it is still zero the development build pins the digest of
# the package built here.

set(MORVANTA_DISC_PACKAGE "${PROJECT_BINARY_DIR}/devkit/packages/extract-xiso-Win64_Release.zip")
set(MORVANTA_DISC_DIGEST_HEADER "${PROJECT_BINARY_DIR}/generated/disc_package_digest.h")
add_custom_command(OUTPUT "${MORVANTA_DISC_PACKAGE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/devkit/packages"
  COMMAND $<TARGET_FILE:morvanta_kitpack> zip "${MORVANTA_DISC_PACKAGE}"
          "exec:artifacts/extract-xiso${CMAKE_EXECUTABLE_SUFFIX}=$<TARGET_FILE:extract_xiso>"
  DEPENDS morvanta_kitpack extract_xiso
  COMMENT "Packing the development disc extractor"
  VERBATIM)
add_custom_command(OUTPUT "${MORVANTA_DISC_DIGEST_HEADER}"
  COMMAND "${CMAKE_COMMAND}" "-DIN=${MORVANTA_DISC_PACKAGE}" "-DOUT=${MORVANTA_DISC_DIGEST_HEADER}"
          -P "${PROJECT_SOURCE_DIR}/cmake/devkit_digest_header.cmake"
  DEPENDS "${MORVANTA_DISC_PACKAGE}" "${PROJECT_SOURCE_DIR}/cmake/devkit_digest_header.cmake"
  COMMENT "Pinning the development disc extractor's digest"
  VERBATIM)
add_custom_target(morvanta_devkit_disc_package DEPENDS "${MORVANTA_DISC_PACKAGE}" "${MORVANTA_DISC_DIGEST_HEADER}")
add_dependencies(morvanta_tools morvanta_devkit_disc_package)
if(MORVANTA_DISC_SHA256 STREQUAL MORVANTA_ZERO_DIGEST)
  set(_tool_rows ${PROJECT_SOURCE_DIR}/src/tools/tool_rows.cpp)
  set_property(SOURCE ${_tool_rows} TARGET_DIRECTORY morvanta_tools APPEND PROPERTY
    COMPILE_DEFINITIONS MORVANTA_DEVKIT_DISC_DIGEST=1)
  set_property(SOURCE ${_tool_rows} TARGET_DIRECTORY morvanta_tools APPEND PROPERTY
    OBJECT_DEPENDS "${MORVANTA_DISC_DIGEST_HEADER}")
  target_include_directories(morvanta_tools PRIVATE "${PROJECT_BINARY_DIR}/generated")
endif()

# A disc image of the demo game copy, for the ISO road of the tests and the README.
# A file added to the demo game copy goes into this list.
set(_demo_game_files default.xex Engine/engine.ini Engine/Shaders/common.fxc Velmoor/Levels/harbor.lvl
  Velmoor/Text/strings_en.txt)
list(TRANSFORM _demo_game_files PREPEND "${PROJECT_SOURCE_DIR}/assets/demo-game/")
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/demo-game.iso"
  COMMAND $<TARGET_FILE:make_xiso> "${PROJECT_SOURCE_DIR}/assets/demo-game" "${PROJECT_BINARY_DIR}/demo-game.iso"
  DEPENDS make_xiso ${_demo_game_files}
  COMMENT "Writing the demo game disc image"
  VERBATIM)
add_custom_target(morvanta_demo_disc ALL DEPENDS "${PROJECT_BINARY_DIR}/demo-game.iso")
