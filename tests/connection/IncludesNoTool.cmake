# Fails when a source file under DIR includes anything of the tools, the
# editions or the simulated machine: the connection layer knows no tool.
file(GLOB_RECURSE sources "${DIR}/*.h" "${DIR}/*.cpp")
set(found "")
foreach(f ${sources})
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(diag|host|firmware|editions|sim)/")
  foreach(line ${lines})
    string(APPEND found "\n  ${f}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes a tool's header:${found}")
endif()
