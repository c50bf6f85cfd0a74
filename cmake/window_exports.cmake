# Lists what the window module leaves undefined and the program must provide:
# every undefined symbol of MODULE in the launcher's own names (namespace
# morvanta, C names morvanta_*; the rest comes from Qt and the system's
# libraries). Writes OUT.list, a linker dynamic list that exports them from the
# program, and OUT.ld, a linker script that names them undefined so that the
# program takes them from its libraries.
#   cmake -DNM=<nm> -DMODULE=<module> -DOUT=<prefix> -P window_exports.cmake
execute_process(COMMAND ${NM} --dynamic --undefined-only ${MODULE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REGEX MATCHALL "U [^@\n]*morvanta[^@\n]*(\n|$)" entries "${listing}")
set(symbols)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^U ([^\n]+)\n?$" "\\1" symbol "${entry}")
  list(APPEND symbols "${symbol}")
endforeach()
list(SORT symbols)
list(JOIN symbols ";\n  " exported)
list(JOIN symbols "\n  " externs)
file(WRITE ${OUT}.list.new "{\n  ${exported};\n};\n")
file(WRITE ${OUT}.ld.new "EXTERN(\n  ${externs}\n)\n")
# Unchanged lists keep their time stamps, so the program is not linked again.
file(COPY_FILE ${OUT}.list.new ${OUT}.list ONLY_IF_DIFFERENT)
file(COPY_FILE ${OUT}.ld.new ${OUT}.ld ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.list.new ${OUT}.ld.new)
