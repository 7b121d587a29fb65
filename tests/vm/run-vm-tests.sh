#!/usr/bin/env bash
# Runs the SocketCAN tests on a real Linux CAN stack: boots the newest
# installed kernel in qemu with an initramfs made here from what is installed
# (busybox, the CAN modules, can-utils, our programs and the shared libraries
# they load), makes vcan0 and vcan1 and runs tests/vm/guest-tests.sh inside.
# The guest's output comes back on the serial console; the last line it
# prints carries the guest tests' exit status, which becomes ours.
#
# Usage: run-vm-tests.sh BIN_DIR [TIME_LIMIT_S]
#   BIN_DIR       build/bin with the programs and test executables
#   TIME_LIMIT_S  the whole VM run is killed after this (default 420)
# Environment:
#   VMTEST_BENCH=1  also measure the monitor's receive path on vcan0 against
#                   the virtual bus (bench_monitor_load), after the tests
#   VMTEST_KVM=1    use KVM when /dev/kvm is usable (off by default: on the
#                   development machine, itself a VM, nested KVM took minutes
#                   to load the initramfs that emulation boots in seconds)
#   VMTEST_KEEP=1   keep the work folder (initramfs, console log)
#   VMTEST_CPUS=N   processors of the VM (default 2)
#
# Exit status: the guest tests' status; 1 when the VM failed or timed out;
# 77 (skipped) when qemu, a kernel with the CAN modules, busybox or can-utils
# is not installed and cannot be.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: run-vm-tests.sh BIN_DIR [TIME_LIMIT_S]}" && pwd)"
limit="${2:-420}"
skip() { echo "SKIPPED: $*"; exit 77; }

qemu="$(command -v qemu-system-x86_64)" || skip "qemu-system-x86_64 is not installed (package qemu-system-x86)"
busybox=""
for b in /bin/busybox /usr/bin/busybox; do
    if [ -x "$b" ] && ! ldd "$b" >/dev/null 2>&1; then busybox="$b"; break; fi
done
[ -n "$busybox" ] || skip "no static busybox (package busybox-static)"
for t in cansend candump cangen; do
    command -v "$t" >/dev/null || skip "$t is not installed (package can-utils)"
done
kernel="$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n1)"
[ -n "$kernel" ] || skip "no kernel in /boot (package linux-image-amd64)"
[ -r "$kernel" ] || skip "$kernel is not readable"
kver="${kernel#/boot/vmlinuz-}"
moddir="/lib/modules/$kver"
[ -f "$moddir/modules.dep" ] || skip "no modules for kernel $kver in $moddir"

work="$(mktemp -d "${TMPDIR:-/tmp}/vmtest.XXXXXX")"
qemu_pid=""
cleanup() {
    # timeout passes the signal on to qemu
    [ -n "$qemu_pid" ] && kill -TERM "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
    [ -n "${VMTEST_KEEP:-}" ] && { echo "kept $work"; return; }
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
root="$work/root"
# The usual merged /usr layout, so a file copied by its host path lands in the
# same place whichever spelling of the path ldd gives.
mkdir -p -m 1777 "$root/tmp"
mkdir -p "$root"/{etc,proc,sys,dev,run,root,usr/bin,usr/sbin,usr/lib,usr/lib64,usr/share}
for d in bin sbin lib lib64; do ln -s "usr/$d" "$root/$d"; done
mkdir -p "$root/lib/modules"

# Files are copied to the same absolute path in the guest, so programs that
# name their helpers by full path (the test executables) find them there.
put() {
    local src="$1" dst="$root$1"
    [ -e "$dst" ] && return 0
    mkdir -p "$(dirname "$dst")"
    if [ -L "$src" ]; then
        cp -a "$src" "$dst"
        local target
        target="$(readlink -f "$src")"
        put "$target"
    else
        cp -a "$src" "$dst"
    fi
}
# A program or library and every shared library it loads.
put_with_libs() {
    local f="$1" lib
    put "$f"
    while read -r lib; do
        [ -n "$lib" ] && put "$lib"
    done < <(ldd "$f" 2>/dev/null | awk '/=> \//{print $3} /^\t\/[^ ]+ \(/{print $1}')
}


# CAN modules with their dependencies, decompressed (busybox insmod reads
# plain modules only), in load order.
declare -A seen_mod=()
load_order=()
add_module() {
    local name="$1" path deps dep
    path="$(awk -F: -v n="$name" '{ p=$1; sub(/.*\//, "", p); sub(/\.ko.*$/, "", p); gsub(/-/, "_", p);
                                    m=n; gsub(/-/, "_", m); if (p == m) { print $1; exit } }' "$moddir/modules.dep")"
    [ -n "$path" ] || skip "kernel $kver has no module $name"
    [ -n "${seen_mod[$path]:-}" ] && return 0
    seen_mod[$path]=1
    deps="$(awk -F: -v p="$path" '$1 == p { print $2 }' "$moddir/modules.dep")"
    for dep in $deps; do
        dep="${dep##*/}"
        add_module "${dep%%.ko*}"
    done
    local out="$root/lib/modules/$(basename "${path%%.ko*}").ko"
    case "$path" in
        *.ko) cp "$moddir/$path" "$out" ;;
        *.ko.xz) xz -dc "$moddir/$path" >"$out" ;;
        *.ko.zst) zstd -qdc "$moddir/$path" >"$out" ;;
        *.ko.gz) gzip -dc "$moddir/$path" >"$out" ;;
        *) skip "cannot read module $path" ;;
    esac
    load_order+=("$(basename "$out")")
}
for m in can can-raw can-dev vcan slcan; do add_module "$m"; done
printf '%s\n' "${load_order[@]}" >"$root/lib/modules/load-order"

# can-utils, and iproute2's ip where installed (the one an engineer uses;
# busybox's stands in otherwise)
for t in cansend candump cangen; do put_with_libs "$(command -v "$t")"; done
if command -v ip >/dev/null && [ "$(readlink -f "$(command -v ip)")" != "$(readlink -f "$busybox")" ]; then
    put_with_libs "$(readlink -f "$(command -v ip)")"
fi

# Our programs and test executables, without their debug information: the
# programs test_e2e starts are the rows of the build's program list marked
# "e2e" (apps/CMakeLists.txt), each as the name it is started under and as
# its own file (the link's target).
programs=(libControlCAN.so scrubber_sim can_bus_peer test_socketcan test_e2e bench_monitor_load)
program_list="$bin/../programs.txt"
[ -f "$program_list" ] || { echo "no program list $program_list (build first)" >&2; exit 1; }
while IFS='|' read -r _ file own e2e; do
    [ "$e2e" = e2e ] || continue
    [ "$own" = "$file" ] || programs+=("$own")
    programs+=("$file")
done <"$program_list"
for p in "${programs[@]}"; do
    [ -e "$bin/$p" ] || continue
    mkdir -p "$root$bin"
    if [ -L "$bin/$p" ]; then
        cp -a "$bin/$p" "$root$bin/$p"
    else
        strip --strip-debug -o "$root$bin/$p" "$bin/$p" 2>/dev/null || cp "$bin/$p" "$root$bin/$p"
        chmod +x "$root$bin/$p"
        while read -r lib; do
            [ -n "$lib" ] && put "$lib"
        done < <(ldd "$bin/$p" 2>/dev/null | awk '/=> \//{print $3} /^\t\/[^ ]+ \(/{print $1}')
    fi
done

# Qt's offscreen platform and the fonts the windows draw with.
qt_plugins=""
for d in /usr/lib/x86_64-linux-gnu/qt6/plugins /usr/lib/qt6/plugins; do
    [ -f "$d/platforms/libqoffscreen.so" ] && { qt_plugins="$d"; break; }
done
if [ -n "$qt_plugins" ]; then
    put_with_libs "$qt_plugins/platforms/libqoffscreen.so"
fi
[ -d /etc/fonts ] && put /etc/fonts
[ -d /usr/share/fontconfig ] && put /usr/share/fontconfig
for f in /usr/share/fonts/truetype/liberation /usr/share/fonts/truetype/dejavu /usr/share/fonts/truetype/wqy; do
    [ -d "$f" ] && put "$f"
done

# busybox for everything else
cp "$busybox" "$root/usr/bin/busybox"
for applet in $("$busybox" --list); do
    [ -e "$root/usr/bin/$applet" ] || [ -e "$root/usr/sbin/$applet" ] || ln -s busybox "$root/usr/bin/$applet"
done

cp "$here/guest-tests.sh" "$root/guest-tests.sh"
echo "root:x:0:0:root:/root:/bin/sh" >"$root/etc/passwd"
echo "root:x:0:" >"$root/etc/group"
echo "nobody:x:65534:65534:nobody:/nonexistent:/bin/sh" >>"$root/etc/passwd"
echo "nogroup:x:65534:" >>"$root/etc/group"

cat >"$root/init" <<EOF
#!/bin/sh
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
export HOME=/root
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts -o ptmxmode=666 devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
# /tmp and /run stay on the (writable) initramfs: the build may live there.
echo "VM-BOOTED \$(cat /proc/uptime)"
status=1
if sh /guest-tests.sh "$bin"; then status=0; else status=\$?; fi
echo "VM-TESTS-EXIT \$status"
sync
poweroff -f
EOF
chmod +x "$root/init"

(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) >"$work/initramfs.cpio"
echo "initramfs: $(du -m "$work/initramfs.cpio" | cut -f1) MiB, kernel $kver, modules: ${load_order[*]}"

accel=()
if [ -n "${VMTEST_KVM:-}" ] && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then accel=(-enable-kvm); fi
run_vm() {
    local log="$1"; shift
    timeout -k 5 "$limit" "$qemu" -nographic -no-reboot -m 1536 -smp "${VMTEST_CPUS:-2}" "$@" \
        -kernel "$kernel" -initrd "$work/initramfs.cpio" \
        -append "console=ttyS0 panic=-1 quiet loglevel=3 rdinit=/init${VMTEST_BENCH:+ vmtest.bench}" \
        </dev/null >"$log" 2>&1 &
    qemu_pid=$!
    # Pass the console through as it comes.
    tail -n +1 --pid="$qemu_pid" -f "$log" 2>/dev/null | tr -d '\r' &
    local tail_pid=$!
    wait "$qemu_pid"
    local rc=$?
    qemu_pid=""
    wait "$tail_pid"
    return $rc
}

start=$(date +%s)
log="$work/console.log"
run_vm "$log" "${accel[@]}"
qrc=$?
if [ ${#accel[@]} -gt 0 ] && ! grep -q "VM-BOOTED" "$log"; then
    echo "(KVM could not be used; booting again without it)"
    run_vm "$log"
    qrc=$?
fi
echo "VM run took $(( $(date +%s) - start )) s (${accel[*]:-no KVM})"
result="$(tr -d '\r' <"$log" | sed -n 's/^VM-TESTS-EXIT \([0-9]*\).*/\1/p' | tail -n1)"
if [ -z "$result" ]; then
    [ $qrc -eq 124 ] || [ $qrc -eq 137 ] && echo "FAILED: the VM did not finish within ${limit} s"
    echo "FAILED: the guest tests reported no result (qemu exit $qrc)"
    exit 1
fi
exit "$result"
