#!/usr/bin/env bash
# scripts/run.sh starts the simulated machine through start_sim
# (scripts/start-sim.sh): 15 nice steps ahead of the shell where the user may
# raise a priority, at the shell's own where not, and the machine runs either
# way. Run as root, both cases are tried (the second as the user "nobody");
# as another user, the case that user's rights give.
#   StartSimTests.sh BIN_FOLDER
set -uo pipefail
bin=${1:?the folder of the built programs}
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0

# One start: the machine joins a fresh virtual bus, its nice value is the one
# expected, then it is ended. $1: "raised" or "usual".
one_start() {
  local expect=$1 bus base got
  bus=$(mktemp -d /tmp/start-sim-test.XXXXXX)
  chmod 777 "$bus"
  base=$(nice)
  # shellcheck source=../../scripts/start-sim.sh
  source "$root/scripts/start-sim.sh"
  start_sim "$bin/scrubber_sim" --bus "$bus" 2> "$bus/stderr"
  local joined=0
  for _ in $(seq 600); do
    if compgen -G "$bus/ep-$sim-*.sock" > /dev/null; then joined=1; break; fi
    kill -0 "$sim" 2> /dev/null || break
    sleep 0.1
  done
  got=$(ps -o ni= -p "$sim" | tr -d ' ')
  kill "$sim" 2> /dev/null
  wait "$sim" 2> /dev/null
  local want=$base
  [[ "$expect" == raised ]] && want=$((base - 15 < -20 ? -20 : base - 15))
  if ((joined != 1)); then
    echo "FAIL ($expect, uid $(id -u)): the machine did not join the bus: $(cat "$bus/stderr")"
    failures=$((failures + 1))
  elif [[ "$got" != "$want" ]]; then
    echo "FAIL ($expect, uid $(id -u)): nice $got, expected $want (shell's $base)"
    failures=$((failures + 1))
  elif [[ -s "$bus/stderr" ]]; then
    echo "FAIL ($expect, uid $(id -u)): the start said: $(cat "$bus/stderr")"
    failures=$((failures + 1))
  else
    echo "ok ($expect, uid $(id -u)): nice $got"
  fi
  rm -rf "$bus"
}

if [[ "${1:-}" && "${2:-}" == --as-is ]]; then
  one_start "$3"
  exit $((failures > 0))
fi

if (($(id -u) == 0)); then
  one_start raised
  # Without the right: the same start as an unprivileged user.
  if command -v setpriv > /dev/null; then
    setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
      bash "$0" "$bin" --as-is usual || failures=$((failures + 1))
  else
    echo "setpriv missing: the start without the right was not tried"
  fi
else
  # RLIMIT_NICE lets an unprivileged user go down to 20 - limit.
  limit=$(ulimit -e)
  if [[ "$limit" == unlimited ]] || ((20 - limit <= $(nice) - 15)); then
    one_start raised
  else
    one_start usual
  fi
fi
exit $((failures > 0))
