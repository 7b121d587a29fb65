#!/usr/bin/env bash
# Installs what is missing, builds, and starts a tool on a fresh virtual bus
# with the simulated machine playing the controllers:
#   scripts/run.sh [--tool NAME] [simulated machine's options...]
# NAME is one of the tools apps/CMakeLists.txt lists (the build writes them
# to build/programs.txt): diag (the default), the diagnostic tool's " COM"
# edition; comm, the English communication-mode build; test, the English test
# build; runtime, the runtime-monitor tool; output-test, the output-test tool;
# host, the host communicator VELKOR_HOST_CAN, which reads
# build/bin/config.mdb; firmware, the firmware download tool with the
# simulated machine in a controller's bootloader unless other options are
# given. The simulated machine runs at a raised priority where this user may
# raise it (scripts/start-sim.sh), else at the usual one, and reads this
# script's input: with --stdin-control, the commands typed in its terminal.
# Both run in build/bin/, so that what they write (recordings, setup copies,
# Update_Param.rnd, the error log, a file named to the machine) stays there,
# out of the checkout's tracked files; a relative file name is taken from
# there too.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=diag
if [[ "${1:-}" == "--tool" ]]; then
  tool="${2:?--tool needs the name of a tool: diag, comm, test, runtime, output-test, host, firmware or another listed one}"
  shift 2
fi
scripts/install-deps.sh
scripts/build.sh
program=""
tools=()
while IFS='|' read -r name file _; do
  tools+=("$name")
  [[ "$name" == "$tool" ]] && program="$file"
done < build/programs.txt
if [[ -z "$program" ]]; then
  echo "unknown tool '$tool' (${tools[*]})" >&2
  exit 2
fi
[[ "$tool" == firmware && $# -eq 0 ]] && set -- --boot controller
bus=$(mktemp -d /tmp/scrubber-bus.XXXXXX)
export CONTROLCAN_CHANNEL0="virtual:$bus"
source scripts/start-sim.sh
cd build/bin
start_sim "$PWD/scrubber_sim" --bus "$bus" "$@"
# The machine ends with the tool, and run.sh with the tool's status, also when
# the machine ended first (`quit`, the end of its input).
trap 'kill $sim 2> /dev/null || true; rm -rf "$bus"' EXIT
"$PWD/$program"
