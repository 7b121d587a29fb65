# Fails when a source file includes a header of a layer above its own:
#   can/                          nothing of ours but can/
#   ui/                           no connection/, protocol/ or anything above
#   protocol/                     no connection/ or anything above
#   connection/                   no tool, edition or simulated machine
#   diag/                         no host/, firmware/ or editions/
#   host/                         no diag/, firmware/ or editions/
#   firmware/                     no diag/, host/ or editions/
#   diag's area folders           not the monitor window (diag/monitor/Form1.h)
#   diag/monitor/                 not the program's start nor the base build it names
# Run as: cmake -DROOT=<source folder> -P IncludesPointOneWay.cmake
set(rules
  "can|(connection|ui|protocol|diag|host|firmware|editions|sim)/"
  "ui|(connection|protocol|diag|host|firmware|editions|sim)/"
  "protocol|(connection|diag|host|firmware|editions|sim)/"
  "connection|(diag|host|firmware|editions|sim)/"
  "diag|(host|firmware|editions)/"
  "host|(diag|firmware|editions)/"
  "firmware|(diag|host|editions)/"
  "diag/monitor/scrubber|diag/monitor/Form1\\.h"
  "diag/monitor/crsepex|diag/monitor/Form1\\.h"
  "diag/monitor/recorders|diag/monitor/Form1\\.h"
  "diag/monitor/identity|diag/monitor/Form1\\.h"
  "diag/monitor/heartbeat|diag/monitor/Form1\\.h"
  "diag/panel|diag/monitor/Form1\\.h"
  "diag/monitor|diag/(DiagProgram|BaseMonitorBuild)\\.h")
set(found "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 dir)
  list(SUBLIST parts 1 -1 pattern)
  string(REPLACE ";" "|" pattern "${pattern}")
  file(GLOB_RECURSE sources "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp")
  foreach(f ${sources})
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${pattern})")
    foreach(line ${lines})
      string(APPEND found "\n  ${f}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes against the layers (see docs/ARCHITECTURE.md):${found}")
endif()
