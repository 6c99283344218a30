#!/usr/bin/env bash
# Builds Welkmore and runs every test. With --sanitize the build uses
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan).
#
# What the build and the tests need (tools/test-packages.sh) is installed
# first when this runs as root with apt; otherwise the missing packages and
# the command that installs them are named. The run ends with the list of
# tests that were skipped, each with its reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/test-packages.sh
source "$root/tools/test-packages.sh"
mapfile -t missing < <(welk_missing_packages "${welk_test_packages[@]}")
if [ ${#missing[@]} -gt 0 ] && ! welk_install_packages "${missing[@]}"; then
  # Without a compiler or GoogleTest nothing runs; without the others the
  # tests that need them are skipped (and listed at the end).
  for entry in cmake:cmake g++:g++ make:make libgtest-dev:/usr/include/gtest/gtest.h; do
    [ -z "$(welk_missing_packages "$entry")" ] || exit 1
  done
  echo "Going on: the tests that need them are skipped."
fi

build="$root/build"
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWELK_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-asan"
  flags+=(-DWELK_SANITIZE=ON)
fi
cmake -S "$root" -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
status=0
ctest --output-on-failure -j"$(nproc)" || status=$?

# Each skipped test and the reason it gave.
log=Testing/Temporary/LastTest.log
[ -f "$log" ] || exit "$status"
skipped=$(bash "$root/tools/skipped-tests.sh" "$log")
if [ -n "$skipped" ]; then
  echo
  echo "Skipped tests:"
  echo "$skipped" | sed 's/^/  /'
else
  echo "No test was skipped."
fi
exit "$status"
