#!/usr/bin/env bash
# Installs what is missing, builds, and starts a tool on a fresh virtual bus
# with the simulated machine playing the controllers:
#   scripts/run.sh [--tool diag|comm|test|runtime|output-test|host|firmware] [simulated machine's options...]
# diag (the default): the diagnostic tool's " COM" edition; comm: the English
# communication-mode build "ZQMT3120_Comunication_mode ENG"; test: the English
# test build "Florix_ZQMT3120_Test ENG"; runtime: the runtime-monitor tool
# "ZQMT3120_Runtime ENG"; output-test: the output-test tool
# "Florix Diagnostic Tool V1.7"; host: the host
# communicator VELKOR_HOST_CAN, which reads build/bin/config.mdb; firmware: the
# firmware download tool "Ombril_Yantel_CAN_IAP DEV" with the simulated
# machine in a controller's bootloader unless other options are given.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=diag
if [[ "${1:-}" == "--tool" ]]; then
  tool="${2:?--tool needs diag, comm, test, runtime, output-test, host or firmware}"
  shift 2
fi
case "$tool" in
  diag) program="build/bin/ZQMT3120_Comunication_mode COM" ;;
  comm) program="build/bin/ZQMT3120_Comunication_mode ENG" ;;
  test) program="build/bin/Florix_ZQMT3120_Test ENG" ;;
  runtime) program="build/bin/ZQMT3120_Runtime ENG" ;;
  output-test) program="build/bin/Florix Diagnostic Tool V1.7" ;;
  host) program="build/bin/VELKOR_HOST_CAN" ;;
  firmware)
    program="build/bin/Ombril_Yantel_CAN_IAP DEV"
    [[ $# -eq 0 ]] && set -- --boot controller
    ;;
  *) echo "unknown tool '$tool' (diag, comm, test, runtime, output-test, host or firmware)" >&2; exit 2 ;;
esac
scripts/install-deps.sh
scripts/build.sh
bus=$(mktemp -d /tmp/scrubber-bus.XXXXXX)
export CONTROLCAN_CHANNEL0="virtual:$bus"
build/bin/scrubber_sim --bus "$bus" "$@" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -rf "$bus"' EXIT
"$program"
