#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#
#   scripts/test.sh              the optimised build in build/
#   scripts/test.sh --sanitize   the same suite built with AddressSanitizer and
#                                UndefinedBehaviorSanitizer, in build-asan/
#
# Further arguments go to ctest (e.g. -R HostWindows).
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
if [ $sanitize = 0 ]; then
  scripts/build.sh
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600 "$@"
  exit
fi
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON -DSANITIZE=ON \
      "${launcher[@]}" > /dev/null
cmake --build build-asan -j"$(nproc)"
# Every report fails its test; leaks are not looked for (Qt and the test
# framework keep process-wide objects until exit by design).
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=$PWD/scripts/asan-suppressions.txt
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 1200 "$@"
