#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in BUILD_DIR and runs each for about
# 30 seconds. Fails when a target finds a crash (or does not build).
#   tools/run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
build_dir=${1:?usage: run_fuzzers.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=()
for src in "$source_dir"/tools/fuzz/*_fuzz.cc; do
  targets+=("$(basename "$src" .cc)")
done
cmake -S "$source_dir" -B "$build_dir" -DWELK_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target "${targets[@]}" -j "$(nproc)"
status=0
for target in "${targets[@]}"; do
  corpus="$build_dir/fuzz-corpus/$target"
  mkdir -p "$corpus"
  echo "== $target (${seconds}s)"
  if ! (cd "$build_dir" && "./bin/$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" \
          >"$build_dir/$target.log" 2>&1); then
    echo "FAILED: $target found a crash; see $build_dir/$target.log"
    tail -n 40 "$build_dir/$target.log"
    status=1
  else
    grep -E "^Done [0-9]+ runs" "$build_dir/$target.log" || true
  fi
done
exit $status
