#!/usr/bin/env bash
# Builds Welkmore and runs every test. With --sanitize the build uses
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake g++ make; do
  command -v "$tool" >/dev/null || { echo "Missing $tool: run  apt-get install -y cmake g++ make libgtest-dev telnet libfaketime strace"; exit 1; }
done
[ -e /usr/include/gtest/gtest.h ] || { echo "Missing GoogleTest: run  apt-get install -y libgtest-dev"; exit 1; }
build="$root/build"
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWELK_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-asan"
  flags+=(-DWELK_SANITIZE=ON)
fi
cmake -S "$root" -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
