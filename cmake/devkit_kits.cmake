# The archives the launcher carries (source kit, SDK, compiler toolchain) and
# the pinned values that belong to them. By default they are the development
# kit's, assembled here from assets/kit/ and devkit/. A packager embeds the real
# ones instead with -DMORVANTA_SOURCE_KIT=<zip> -DMORVANTA_SDK_ARCHIVE=<zip>
# -DMORVANTA_TOOLCHAIN_ARCHIVE=<tar.gz> and sets the matching
# MORVANTA_SDK_COMMIT, MORVANTA_EDITION_DIGEST_1/2 and MORVANTA_GAME_VERSION_TEXT.

set(MORVANTA_KIT_SOURCE_DIR "${PROJECT_SOURCE_DIR}/assets/kit/source")
set(MORVANTA_KIT_SDK_DIR "${PROJECT_SOURCE_DIR}/assets/kit/sdk")
set(MORVANTA_DEMO_XEX_1 "${PROJECT_SOURCE_DIR}/assets/demo-game/default.xex")
set(MORVANTA_DEMO_XEX_2 "${PROJECT_SOURCE_DIR}/tests/fixtures/demo-game-japan/default.xex")
set(MORVANTA_KITS_DIR "${PROJECT_BINARY_DIR}/devkit/kits")

# Defaults come from the development kit's files, so they cannot drift apart.
file(READ "${MORVANTA_KIT_SOURCE_DIR}/patches/sdk.json" _devkit_sdk_json)
string(JSON _devkit_commit GET "${_devkit_sdk_json}" commit)
file(READ "${MORVANTA_KIT_SOURCE_DIR}/VERSION" _devkit_version)
string(STRIP "${_devkit_version}" _devkit_version)
file(SHA256 "${MORVANTA_DEMO_XEX_1}" _devkit_digest_1)
file(SHA256 "${MORVANTA_DEMO_XEX_2}" _devkit_digest_2)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${MORVANTA_KIT_SOURCE_DIR}/patches/sdk.json" "${MORVANTA_KIT_SOURCE_DIR}/VERSION"
  "${MORVANTA_DEMO_XEX_1}" "${MORVANTA_DEMO_XEX_2}")

# A value still equal to the development default follows the kit's files when
# they change; a value a packager set stays as set.
function(morvanta_devkit_default name value doc)
  if(NOT DEFINED CACHE{${name}} OR "$CACHE{${name}}" STREQUAL "$CACHE{MORVANTA_DEVKIT_DEFAULT_${name}}")
    set(${name} "${value}" CACHE STRING "${doc}" FORCE)
  endif()
  set(MORVANTA_DEVKIT_DEFAULT_${name} "${value}" CACHE INTERNAL "")
endfunction()
morvanta_devkit_default(MORVANTA_SDK_COMMIT "${_devkit_commit}" "Pinned SDK commit (40 lowercase hex)")
morvanta_devkit_default(MORVANTA_EDITION_DIGEST_1 "${_devkit_digest_1}"
  "SHA-256 of default.xex of the first supported edition")
morvanta_devkit_default(MORVANTA_EDITION_DIGEST_2 "${_devkit_digest_2}"
  "SHA-256 of default.xex of the second supported edition (Japan Premium)")
morvanta_devkit_default(MORVANTA_GAME_VERSION_TEXT "${_devkit_version}" "Game version the source kit builds")
set(MORVANTA_SOURCE_KIT "" CACHE FILEPATH "Source kit ZIP to embed (empty: the development kit's)")
set(MORVANTA_SDK_ARCHIVE "" CACHE FILEPATH "SDK ZIP to embed (empty: the development SDK)")
set(MORVANTA_TOOLCHAIN_ARCHIVE "" CACHE FILEPATH "Toolchain tar.gz to embed (empty: the development toolchain)")

function(morvanta_require_hex name length)
  string(LENGTH "${${name}}" _length)
  if(NOT _length EQUAL length OR NOT "${${name}}" MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "${name} must be ${length} lowercase hexadecimal characters, not '${${name}}'.")
  endif()
endfunction()
morvanta_require_hex(MORVANTA_SDK_COMMIT 40)
morvanta_require_hex(MORVANTA_EDITION_DIGEST_1 64)
morvanta_require_hex(MORVANTA_EDITION_DIGEST_2 64)
foreach(_input MORVANTA_SOURCE_KIT MORVANTA_SDK_ARCHIVE MORVANTA_TOOLCHAIN_ARCHIVE)
  if(NOT ${_input} STREQUAL "")
    get_filename_component(_path "${${_input}}" ABSOLUTE)
    if(NOT EXISTS "${_path}" OR IS_DIRECTORY "${_path}")
      message(FATAL_ERROR "${_input} names no file: ${${_input}}")
    endif()
    set(${_input} "${_path}")
  endif()
endforeach()
if(NOT MORVANTA_SOURCE_KIT STREQUAL "" AND MORVANTA_SDK_ARCHIVE STREQUAL "")
  message(WARNING "MORVANTA_SOURCE_KIT is set without MORVANTA_SDK_ARCHIVE: the development SDK "
                  "was built for the development source kit and will not match it.")
endif()

set(_devkit_pack $<TARGET_FILE:morvanta_kitpack>)
set(_devkit_outputs)

# Source kit: assets/kit/source as it is.
if(MORVANTA_SOURCE_KIT STREQUAL "")
  set(_devkit_source_kit "${MORVANTA_KITS_DIR}/source-kit.zip")
  add_custom_command(OUTPUT "${_devkit_source_kit}"
    COMMAND ${_devkit_pack} zip "${_devkit_source_kit}" "--depfile=${_devkit_source_kit}.d"
            "tree:=${MORVANTA_KIT_SOURCE_DIR}"
    DEPENDS morvanta_kitpack
    DEPFILE "${_devkit_source_kit}.d"
    COMMENT "Packing the development source kit"
    VERBATIM)
  list(APPEND _devkit_outputs "${_devkit_source_kit}")
else()
  set(_devkit_source_kit "${MORVANTA_SOURCE_KIT}")
endif()

# SDK: assets/kit/sdk, the built code generator, the identity computed from
# the source kit's patches, and small PE files with version resources for the
# runtime libraries and the C++ runtime.
if(MORVANTA_SDK_ARCHIVE STREQUAL "")
  set(_devkit_sdk "${MORVANTA_KITS_DIR}/sdk.zip")
  set(_devkit_sdk_id "${MORVANTA_KITS_DIR}/morvanta-sdk.id")
  add_custom_command(OUTPUT "${_devkit_sdk_id}"
    COMMAND "${CMAKE_COMMAND}" "-DKIT=${MORVANTA_KIT_SOURCE_DIR}" "-DOUT=${_devkit_sdk_id}"
            "-DDEPFILE=${_devkit_sdk_id}.d" -P "${PROJECT_SOURCE_DIR}/cmake/devkit_sdk_id.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/devkit_sdk_id.cmake"
    DEPFILE "${_devkit_sdk_id}.d"
    COMMENT "Computing the development SDK identity"
    VERBATIM)
  set(_devkit_sdk_entries
    "file:morvanta-sdk.id=${_devkit_sdk_id}"
    "exec:bin/rexglue${CMAKE_EXECUTABLE_SUFFIX}=$<TARGET_FILE:morvanta_rexglue>"
    "tree:=${MORVANTA_KIT_SDK_DIR}")
  foreach(_lib rexapp rexapu rexapu-sdl3 rexbase rexfilesystem rexgpu rexgpu-xenos-d3d12
               rexgpu-xenos-null rexgpu-xenos-vulkan rexhid rexhid-sdl3 rexhid-xinput rexkernel
               rexppc rexui rexui-sdl3 rexxam rexxbdm)
    list(APPEND _devkit_sdk_entries "pe:bin/${_lib}.dll=${MORVANTA_GAME_VERSION_TEXT}.0")
  endforeach()
  list(APPEND _devkit_sdk_entries "pe:bin/SDL3.dll=3.2.10.0")
  foreach(_lib msvcp140 msvcp140_atomic_wait vcruntime140 vcruntime140_1
               msvcp140_1 msvcp140_2 msvcp140_codecvt_ids vcruntime140_threads concrt140)
    list(APPEND _devkit_sdk_entries "pe:bin/${_lib}.dll=14.44.35211.0")
  endforeach()
  add_custom_command(OUTPUT "${_devkit_sdk}"
    COMMAND ${_devkit_pack} zip "${_devkit_sdk}" "--depfile=${_devkit_sdk}.d" ${_devkit_sdk_entries}
    DEPENDS morvanta_kitpack morvanta_rexglue "${_devkit_sdk_id}"
    DEPFILE "${_devkit_sdk}.d"
    COMMENT "Packing the development SDK"
    VERBATIM)
  list(APPEND _devkit_outputs "${_devkit_sdk}")
else()
  set(_devkit_sdk "${MORVANTA_SDK_ARCHIVE}")
endif()

# Toolchain: forwarders to this build's host tools, in the member layout of
# the release toolchain (hard links included, no folder members).
if(MORVANTA_TOOLCHAIN_ARCHIVE STREQUAL "")
  set(_devkit_toolchain "${MORVANTA_KITS_DIR}/toolchain.tar.gz")
  set(_devkit_forwarders "${MORVANTA_KITS_DIR}/toolchain")
  function(morvanta_shell_quote out_var text)
    string(REPLACE "'" "'\\''" text "${text}")
    set(${out_var} "'${text}'" PARENT_SCOPE)
  endfunction()
  set(_devkit_host_dirs)
  foreach(_tool CMAKE_CXX_COMPILER CMAKE_C_COMPILER CMAKE_LINKER CMAKE_AR CMAKE_RANLIB)
    if(${_tool})
      get_filename_component(_dir "${${_tool}}" DIRECTORY)
      get_filename_component(_real "${${_tool}}" REALPATH)
      get_filename_component(_real_dir "${_real}" DIRECTORY)
      list(APPEND _devkit_host_dirs "${_dir}" "${_real_dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _devkit_host_dirs)
  list(JOIN _devkit_host_dirs ":" _devkit_host_path)
  morvanta_shell_quote(MORVANTA_HOST_TOOL_PATH "${_devkit_host_path}")
  morvanta_shell_quote(MORVANTA_HOST_CXX "${CMAKE_CXX_COMPILER}")
  morvanta_shell_quote(MORVANTA_HOST_CC "${CMAKE_C_COMPILER}")
  morvanta_shell_quote(MORVANTA_HOST_LD "${CMAKE_LINKER}")
  morvanta_shell_quote(MORVANTA_HOST_AR "${CMAKE_AR}")
  morvanta_shell_quote(MORVANTA_HOST_RANLIB "${CMAKE_RANLIB}")
  foreach(_forwarder clang lld-link llvm-ar)
    configure_file("${PROJECT_SOURCE_DIR}/devkit/toolchain/${_forwarder}.in"
      "${_devkit_forwarders}/${_forwarder}" @ONLY)
  endforeach()
  set(_x "${CMAKE_EXECUTABLE_SUFFIX}")
  set(_tc "${PROJECT_SOURCE_DIR}/devkit/toolchain")
  add_custom_command(OUTPUT "${_devkit_toolchain}"
    COMMAND ${_devkit_pack} targz "${_devkit_toolchain}" "--depfile=${_devkit_toolchain}.d"
      "exec:bin/clang${_x}=${_devkit_forwarders}/clang"
      "link:bin/clang++${_x}=bin/clang${_x}"
      "exec:bin/lld-link${_x}=${_devkit_forwarders}/lld-link"
      "exec:bin/llvm-ar${_x}=${_devkit_forwarders}/llvm-ar"
      "link:bin/llvm-lib${_x}=bin/llvm-ar${_x}"
      "link:bin/llvm-ranlib${_x}=bin/llvm-ar${_x}"
      "tree:lib/clang/22/include=${_tc}/include"
      "file:lib/clang/22/lib/windows/clang_rt.builtins-x86_64.lib=${_tc}/clang_rt.builtins-x86_64.lib"
      "tree:licenses=${_tc}/licenses"
    DEPENDS morvanta_kitpack
      "${_devkit_forwarders}/clang" "${_devkit_forwarders}/lld-link" "${_devkit_forwarders}/llvm-ar"
    DEPFILE "${_devkit_toolchain}.d"
    COMMENT "Packing the development toolchain"
    VERBATIM)
  list(APPEND _devkit_outputs "${_devkit_toolchain}")
else()
  set(_devkit_toolchain "${MORVANTA_TOOLCHAIN_ARCHIVE}")
endif()

add_custom_target(morvanta_devkit_archives DEPENDS ${_devkit_outputs})
add_dependencies(morvanta_kits morvanta_devkit_archives)
morvanta_embed(morvanta_kits ${PROJECT_SOURCE_DIR}/src/packages/embedded.cpp
  MORVANTA_SOURCE_KIT "${_devkit_source_kit}"
  MORVANTA_SDK_ARCHIVE "${_devkit_sdk}"
  MORVANTA_TOOLCHAIN_ARCHIVE "${_devkit_toolchain}")
# The pinned values: read by core/build_values.h.
target_compile_definitions(morvanta_core PUBLIC
  MORVANTA_SDK_COMMIT="${MORVANTA_SDK_COMMIT}"
  MORVANTA_EDITION_DIGEST_1="${MORVANTA_EDITION_DIGEST_1}"
  MORVANTA_EDITION_DIGEST_2="${MORVANTA_EDITION_DIGEST_2}"
  MORVANTA_GAME_VERSION_TEXT="${MORVANTA_GAME_VERSION_TEXT}")
