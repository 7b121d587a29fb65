#!/bin/sh
# Runs inside the test VM (see run-vm-tests.sh): loads the CAN modules, makes
# vcan0 and vcan1 and runs the SocketCAN tests. $1 is the build's bin folder.
# Exits non-zero when anything failed.
bin="$1"
for m in $(cat /lib/modules/load-order); do
    insmod "/lib/modules/$m" || { echo "cannot load $m"; exit 1; }
done
ip=ip
[ -x /usr/bin/ip ] && [ ! -L /usr/bin/ip ] && ip=/usr/bin/ip  # iproute2 rather than the busybox applet
for i in vcan0 vcan1; do
    $ip link add dev $i type vcan && $ip link set $i up || { echo "cannot make $i"; exit 1; }
done

failed=""
run() {
    name="$1"; shift
    echo "=== $name"
    start=$(cut -d' ' -f1 /proc/uptime)
    if "$@"; then r=0; else r=$?; fi
    echo "=== $name: exit $r ($start s -> $(cut -d' ' -f1 /proc/uptime) s uptime)"
    [ $r -eq 0 ] || failed="$failed $name"
}

run test_socketcan "$bin/test_socketcan" --gtest_brief=1
# The diagnostic tool and the simulated machine on vcan0.
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# They run in real time, which an emulated machine on a busy host does not
# always keep: a test that fails is run once more, and fails only twice.
for t in $("$bin/test_e2e" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }'); do
    for attempt in 1 2; do
        before="$failed"
        TEST_CAN_INTERFACE=vcan0 run "test_e2e $t" "$bin/test_e2e" --gtest_brief=1 --gtest_filter="$t"
        [ "$failed" = "$before" ] && break
        [ $attempt = 1 ] && { failed="$before"; echo "=== test_e2e $t: failed once, running it again"; }
    done
done

# The monitor's receive path at a saturated bus, on vcan0 and on the virtual
# bus in one run (only when asked for: it takes a while under emulation).
if grep -q vmtest.bench /proc/cmdline; then
    for bus in virtual vcan0; do
        echo "=== receive path on $bus"
        if [ $bus = virtual ]; then iface=""; else iface=$bus; fi
        TEST_CAN_INTERFACE=$iface "$bin/bench_monitor_load" --benchmark_filter='BM_SaturatedBusScrubber/' \
            --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
    done
fi

[ -z "$failed" ] || { echo "FAILED:$failed"; exit 1; }
echo "all passed"
