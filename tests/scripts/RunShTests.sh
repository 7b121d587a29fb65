#!/usr/bin/env bash
# scripts/run.sh as a user runs it, on a copy of the checkout whose
# install and build steps do nothing and whose build/bin/ links to the
# built programs, with a pipe as its input:
#   1. scripts/run.sh --tool host --cr1 --cr2 --stdin-control: the simulated
#      machine answers the command `outputs` typed into it; the host
#      communicator, connected and put in its setup mode, makes
#      Update_Param.rnd in build/bin/ and nothing in the checkout's top
#      folder; closed (SIGTERM runs its window's close), it ends with 0, and
#      run.sh with it and the machine.
#   2. scripts/run.sh --stdin-control: `quit` ends the machine; the tool's
#      close then still ends run.sh with the tool's 0.
#   RunShTests.sh BIN_FOLDER CLICK_DRIVER
set -uo pipefail
bin=${1:?the folder of the built programs}
click_driver=${2:?the click driver library}
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d /tmp/run-sh-test.XXXXXX)
top=$work/checkout
clicks=$work/clicks
run=""
cleanup() {
  exec 3>&- 2> /dev/null
  if [[ -n "$run" ]]; then
    for p in $(pgrep -P "$run"); do kill "$p" 2> /dev/null; done
    kill "$run" 2> /dev/null
    wait "$run" 2> /dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# ended PID: the process is gone or a zombie.
ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2> /dev/null) || return 0
  stat=${stat##*) }
  [[ "${stat:0:1}" == Z ]]
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, checked every 0.1 s.
# The limits below are generous: on a machine whose every core is busy a
# program's start, or the host's reading of every setup value, takes many
# times as long as it does on an idle one.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# The checkout: run.sh and start-sim.sh as they are, install and build steps
# that do nothing, the build's program list, and build/bin/ of links to the
# built files. The host communicator is started through a script that loads
# the click driver into it alone and keeps the name run.sh gave it.
mkdir -p "$top/scripts" "$top/build/bin" "$clicks"
cp "$root/scripts/run.sh" "$root/scripts/start-sim.sh" "$top/scripts/"
for step in install-deps.sh build.sh; do
  printf '#!/bin/sh\n' > "$top/scripts/$step"
  chmod +x "$top/scripts/$step"
done
cp "$bin/../programs.txt" "$top/build/"
for f in "$bin"/*; do ln -s "$f" "$top/build/bin/${f##*/}"; done
rm "$top/build/bin/VELKOR_HOST_CAN"
cat > "$top/build/bin/VELKOR_HOST_CAN" << EOF
#!/usr/bin/env bash
export LD_PRELOAD='$click_driver' CLICK_DRIVER_DIR='$clicks'
export ASAN_OPTIONS="\${ASAN_OPTIONS:-}\${ASAN_OPTIONS:+:}verify_asan_link_order=0"
exec -a "\$0" '$bin/VELKOR_HOST_CAN' "\$@"
EOF
chmod +x "$top/build/bin/VELKOR_HOST_CAN"
before=$(cd "$top" && ls -A)

# click NAME: the driver clicks the shown, enabled button NAME (it waits while
# the button is hidden); true once done.
click() {
  : > "$clicks/.request"
  mv "$clicks/.request" "$clicks/click-$1"
  wait_for 180 test ! -e "$clicks/click-$1"
}

# start_run ARGS...: scripts/run.sh ARGS... in the background, headless, its
# input a pipe that fd 3 writes, its output and error output in files.
start_run() {
  rm -f "$work/input"
  mkfifo "$work/input"
  QT_QPA_PLATFORM=offscreen "$top/scripts/run.sh" "$@" < "$work/input" > "$work/out" 2> "$work/err" &
  run=$!
  exec 3> "$work/input"
}

# find_processes: `tool` and `sim`, run.sh's two children, once both run the
# built programs.
bin_real=$(realpath "$bin")
children() {
  tool="" sim=""
  local p exe
  for p in $(pgrep -P "$run"); do
    exe=$(readlink "/proc/$p/exe")
    case "$exe" in
      */scrubber_sim) sim=$p ;;
      "$bin_real"/*) tool=$p ;;
    esac
  done
  [[ -n "$tool" && -n "$sim" ]]
}
find_processes() {
  wait_for 180 children || fail "run.sh's processes: tool '${tool}', machine '${sim}'"
}

# catches_term PID: the process has its handler of SIGTERM in place (its
# start has got so far; before, SIGTERM's default would end it at once).
catches_term() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2> /dev/null) || return 1
  [[ -n "$mask" ]] && (((16#$mask >> 14) & 1))
}

# close_tool: SIGTERM runs the tool's close, as its window's would; run.sh
# must end with 0 (the tool's status) and leave no machine running.
close_tool() {
  local status
  wait_for 180 catches_term "$tool" || fail "the tool never took SIGTERM in hand"
  kill -TERM "$tool"
  if ! wait_for 180 ended "$run"; then
    fail "run.sh did not end after the tool's close"
    return
  fi
  wait "$run"
  status=$?
  run=""
  if ((status != 0)); then
    fail "run.sh ended with $status after the tool's clean close; error output: $(cat "$work/err")"
  elif ! wait_for 60 ended "$sim"; then
    fail "the machine still runs after the tool's close"
  else
    echo "ok: the tool's close ended run.sh (0) and the machine"
  fi
  # The machine's input stays open until here: it ends by run.sh's hand, not
  # by the end of its input.
  exec 3>&-
}

# 1. The host communicator: a typed command answered, its files in build/bin/.
start_run --tool host --cr1 --cr2 --stdin-control
echo outputs >&3
if wait_for 180 grep -q '^pump=' "$work/out"; then
  echo "ok: the machine answered 'outputs': $(grep '^pump=' "$work/out")"
else
  fail "no answer to 'outputs' (the machine's input is not the script's); output: $(cat "$work/out" "$work/err")"
fi
find_processes
if click DC_Connect && click Update_mode && wait_for 180 test -e "$top/build/bin/Update_Param.rnd"; then
  echo "ok: the host's setup mode made build/bin/Update_Param.rnd"
else
  fail "no build/bin/Update_Param.rnd after connecting and choosing the setup mode; error output: $(cat "$work/err")"
fi
after=$(cd "$top" && ls -A)
if [[ "$after" != "$before" ]]; then
  fail "the checkout's top folder changed: $(echo "$after" | tr '\n' ' ')"
else
  echo "ok: the checkout's top folder is as it was"
fi
[[ -n "$tool" ]] && close_tool

# 2. The default tool, the machine told to quit first: the tool's close still
# ends run.sh with the tool's status.
start_run --stdin-control
find_processes
echo quit >&3
if [[ -n "$sim" ]] && wait_for 60 ended "$sim"; then
  echo "ok: 'quit' ended the machine"
else
  fail "the machine did not end on 'quit'"
fi
[[ -n "$tool" ]] && close_tool
exit $((failures > 0))
