# cmake -DKIT=<source kit folder> -DOUT=<file> [-DDEPFILE=<file>] -P devkit_sdk_id.cmake
#
# Writes the SDK identity the source kit asks for: the first 16 hexadecimal
# characters of the SHA-256 of the pinned commit followed, for each patch in
# list order, by a line feed and the SHA-256 of that patch file. No line break.
file(READ "${KIT}/patches/sdk.json" json)
string(JSON commit GET "${json}" commit)
string(JSON count LENGTH "${json}" patches)
set(text "${commit}")
set(inputs "${KIT}/patches/sdk.json")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${json}" patches ${i})
    if(NOT EXISTS "${KIT}/patches/${name}")
      message(FATAL_ERROR "Missing SDK patch: ${KIT}/patches/${name}")
    endif()
    file(SHA256 "${KIT}/patches/${name}" digest)
    list(APPEND inputs "${KIT}/patches/${name}")
    string(APPEND text "\n${digest}")
  endforeach()
endif()
string(SHA256 identity "${text}")
string(SUBSTRING "${identity}" 0 16 identity)
file(WRITE "${OUT}" "${identity}")
# The build's depfile: the identity follows the manifest and the patches it names.
if(DEPFILE)
  list(TRANSFORM inputs REPLACE " " "\\\\ ")
  list(JOIN inputs " " inputs)
  file(WRITE "${DEPFILE}" "${OUT}: ${inputs}\n")
endif()
