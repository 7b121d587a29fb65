# The two layer checks refuse what docs/ARCHITECTURE.md forbids and take what
# it allows, each case on a tree or a project of its own made in TMP:
#   - the include check (IncludesPointOneWay.cmake) over a source that
#     includes one header;
#   - the link check (cmake/Layers.cmake) over a project of two libraries,
#     the first linking the second.
# Run as: cmake -DROOT=<source folder> -DTMP=<scratch folder> -P LayersTests.cmake
cmake_minimum_required(VERSION 3.20)
set(failures "")

# source|header it includes|refused or taken
set(include_cases
  "firmware/Planted.cpp|host/link/HostLink.h|refused"
  "firmware/Planted.cpp|diag/monitor/Form1.h|refused"
  "firmware/Planted.cpp|protocol/Bootloader.h|taken"
  "host/views/Planted.cpp|firmware/HexReader.h|refused"
  "editions/host-earlier/Planted.cpp|firmware/IAP.h|taken"
  "editions/host-earlier/Planted.cpp|host/views/Wardex.h|taken")
foreach(row IN LISTS include_cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 source)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  set(tree "${TMP}/includes")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/${source}" "#include \"${header}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${ROOT}/tests/IncludesPointOneWay.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    set(got taken)
  else()
    set(got refused)
  endif()
  if(NOT got STREQUAL expected)
    string(APPEND failures "\n  ${source} including ${header}: ${got}, should be ${expected} ${out}")
  endif()
endforeach()

# library|library it links|refused or taken
set(link_cases
  "firmware_ui|host_views_ui|refused"
  "firmware_core|host_link_core|refused"
  "host_views_ui|firmware_ui|refused"
  "diag_ui|host_link_core|refused"
  "firmware_ui|connection_ui|taken"
  "edition_host_earlier|host_views_ui|taken")
foreach(row IN LISTS link_cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 user)
  list(GET fields 1 used)
  list(GET fields 2 expected)
  set(project "${TMP}/links")
  file(REMOVE_RECURSE "${project}")
  file(WRITE "${project}/a.c" "")
  # No language: the check runs while configuring, before any compiler is
  # needed (generating then fails for want of one, which is not looked at).
  file(WRITE "${project}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.20)\n"
    "project(layers NONE)\n"
    "include(${ROOT}/cmake/Layers.cmake)\n"
    "add_library(${used} STATIC a.c)\n"
    "add_library(${user} STATIC a.c)\n"
    "target_link_libraries(${user} PUBLIC ${used})\n"
    "check_layers()\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(out MATCHES "Layers: ${user} ")
    set(got refused)
  else()
    set(got taken)
  endif()
  if(NOT got STREQUAL expected)
    string(APPEND failures "\n  ${user} linking ${used}: ${got}, should be ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE "${TMP}/includes" "${TMP}/links")

if(failures)
  message(FATAL_ERROR "the layer checks do not follow docs/ARCHITECTURE.md:${failures}")
endif()
