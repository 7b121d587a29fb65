#!/usr/bin/env bash
# Installs what is missing, builds, and starts a tool on a fresh virtual bus
# with the simulated machine playing the controllers:
#   scripts/run.sh [--tool diag|host] [simulated machine's options...]
# diag (the default): the diagnostic tool's " COM" edition; host: the host
# communicator VELKOR_HOST_CAN, which reads build/bin/config.mdb.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=diag
if [[ "${1:-}" == "--tool" ]]; then
  tool="${2:?--tool needs diag or host}"
  shift 2
fi
case "$tool" in
  diag) program="build/bin/ZQMT3120_Comunication_mode COM" ;;
  host) program="build/bin/VELKOR_HOST_CAN" ;;
  *) echo "unknown tool '$tool' (diag or host)" >&2; exit 2 ;;
esac
scripts/install-deps.sh
scripts/build.sh
bus=$(mktemp -d /tmp/scrubber-bus.XXXXXX)
export CONTROLCAN_CHANNEL0="virtual:$bus"
build/bin/scrubber_sim --bus "$bus" "$@" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -rf "$bus"' EXIT
"$program"
