#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#
#   scripts/test.sh              the optimised build in build/
#   scripts/test.sh --sanitize   the same suite built with AddressSanitizer and
#                                UndefinedBehaviorSanitizer, in build-asan/
#
# Further arguments go to ctest (e.g. -R HostWindows).
#
# The sources must be as .clang-format makes them (scripts/check-format.sh):
# a file that is not fails the run, named at its start; the tests run all the
# same.
#
# As root, the cases that root's rights would pass (a file nobody may read, a
# folder nobody may write) skip in ctest; they run once more afterwards as the
# unprivileged user nobody, from copies in a folder of that user's.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
formatted=0
scripts/check-format.sh || formatted=1

# unprivileged BUILD_DIR: the root-skipped cases as nobody; fails when one
# fails or skips.
unprivileged() {
  [ "$(id -u)" = 0 ] || return 0
  local user=nobody group home cases=(
    "test_host_link ConfigReader.FileWithoutReadPermission:SetupFile.FolderThatCannotBeWritten 2"
    "test_host_values ErrorLog.UnwritableLogIsReportedAndNothingChanges 1")
  group=$(id -gn "$user")
  # The binaries, fixtures and sanitizer suppressions copied, so that the
  # user needs no rights on this tree.
  home=$(mktemp -d /tmp/scrubtools-unprivileged-XXXXXX)
  trap 'rm -rf "$home"' EXIT
  mkdir "$home/tmp"
  cp -r tests/fixtures "$home/fixtures"
  cp scripts/asan-suppressions.txt "$home/"
  local entry binary filter count failed=0
  for entry in "${cases[@]}"; do
    read -r binary filter count <<< "$entry"
    cp "$1/bin/$binary" "$home/"
  done
  chown -R "$user:$group" "$home"
  for entry in "${cases[@]}"; do
    read -r binary filter count <<< "$entry"
    echo "As $user: $binary --gtest_filter=$filter"
    if ! setpriv --reuid="$user" --regid="$group" --clear-groups \
         env HOME="$home" TMPDIR="$home/tmp" TEST_FIXTURE_DIR="$home/fixtures" \
             ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}suppressions=$home/asan-suppressions.txt" \
         "$home/$binary" --gtest_filter="$filter" > "$home/out" 2>&1; then
      failed=1
    fi
    cat "$home/out"
    if grep -q '^\[  SKIPPED \]' "$home/out" || [ "$(grep -c '^\[       OK \]' "$home/out")" != "$count" ]; then
      failed=1
    fi
  done
  rm -rf "$home"
  trap - EXIT
  if [ $failed = 0 ]; then echo "As $user: the root-skipped cases passed"; else echo "As $user: FAILED"; fi
  return $failed
}

if [ $sanitize = 0 ]; then
  scripts/build.sh
  status=$formatted
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600 "$@" || status=$?
  unprivileged build || status=1
  exit $status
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
status=$formatted
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 1200 "$@" || status=$?
unprivileged build-asan || status=1
exit $status
