#!/usr/bin/env bash
# Installs what is missing, builds, and starts the diagnostic tool (" COM"
# edition) on a fresh virtual bus with the simulated machine playing the
# controllers. Extra arguments go to the simulated machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
bus=$(mktemp -d /tmp/scrubber-bus.XXXXXX)
export CONTROLCAN_CHANNEL0="virtual:$bus"
build/bin/scrubber_sim --bus "$bus" "$@" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -rf "$bus"' EXIT
"build/bin/ZQMT3120_Comunication_mode COM"
