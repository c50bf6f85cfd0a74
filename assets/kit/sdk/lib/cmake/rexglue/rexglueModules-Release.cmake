# Helper functions of the rexglue development SDK.

# rexglue_runtime_files(<out-var>): the runtime libraries of a game build, in
# the order of REXGLUE_LIBRARY_NAMES, then SDL3.
function(rexglue_runtime_files out_var)
  set(files)
  foreach(name IN LISTS REXGLUE_LIBRARY_NAMES)
    get_target_property(file rex::${name} REXGLUE_RUNTIME_FILE)
    list(APPEND files "${file}")
  endforeach()
  get_target_property(sdl3 SDL3::SDL3-shared REXGLUE_RUNTIME_FILE)
  list(APPEND files "${sdl3}")
  set(${out_var} "${files}" PARENT_SCOPE)
endfunction()

# rexglue_add_generated_sources(<target> <folder>): compiles the C++ that
# `rexglue codegen` wrote into <folder>. A folder without sources means code
# generation did not run, which is an error rather than an empty game.
function(rexglue_add_generated_sources target folder)
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "rexglue: generated code folder not found: ${folder}. Run rexglue codegen first.")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(NOT sources)
    message(FATAL_ERROR "rexglue: no generated sources in ${folder}. Run rexglue codegen first.")
  endif()
  list(SORT sources)
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} PUBLIC "${folder}")
endfunction()

# rexglue_stage_runtime(<name> <folder>): a target <name> that copies the
# runtime libraries into <folder>. Each copy is a build output of its own, so
# a library deleted from <folder> is copied again by the next build.
function(rexglue_stage_runtime name folder)
  rexglue_runtime_files(files)
  set(outputs)
  foreach(file IN LISTS files)
    get_filename_component(file_name "${file}" NAME)
    add_custom_command(OUTPUT "${folder}/${file_name}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${folder}/${file_name}"
      DEPENDS "${file}"
      COMMENT "Staging ${file_name}"
      VERBATIM)
    list(APPEND outputs "${folder}/${file_name}")
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
endfunction()
