# Sourced by scripts/run.sh (and its test): starts the simulated machine.
#
# start_sim PROGRAM ARGS...: starts PROGRAM ARGS... in the background and sets
# `sim` to its process id. Its input is the shell's own (a script's background
# job would otherwise read /dev/null): the simulated machine with
# --stdin-control reads the commands typed in the terminal. Where this user may
# raise a process's priority (root, or a RLIMIT_NICE that allows it), the
# program runs 15 nice steps ahead of this shell, as the end-to-end tests
# start it, so that its pages keep their pace while the tool and other
# processes keep every core busy; where the right is not held it runs at the
# usual priority. Either way the start goes on.
start_sim() {
  local raise=()
  local usual raised
  usual=$(nice)
  raised=$(nice -n -15 nice 2> /dev/null) || raised=$usual
  if [[ "$raised" =~ ^-?[0-9]+$ ]] && ((raised < usual)); then
    raise=(nice -n -15)
  fi
  "${raise[@]}" "$@" <&0 &
  sim=$!
}
