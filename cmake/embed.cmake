# morvanta_embed(<target> <source> <MACRO> <file> [<MACRO> <file>]...): <source>
# of <target> carries each <file> through MORVANTA_EMBED (src/packages/embed.h),
# which reads the file's absolute path from <MACRO>. The object is rebuilt when a
# file changes: the assembler's .incbin is recorded in no depfile.
function(morvanta_embed target source)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs macro file)
    if(file MATCHES "[\"\\\\\n]")
      message(FATAL_ERROR "An embedded file's path cannot hold quotes, backslashes or line breaks: ${file}")
    endif()
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY
      COMPILE_DEFINITIONS "${macro}=\"${file}\"")
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS "${file}")
  endwhile()
endfunction()
