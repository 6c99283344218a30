#!/usr/bin/env bash
# Builds Welkmore and plays it at the console on the bundled demo LORD village.
# The first run (or --fresh) copies demo/lord to demo-run/lord, writes LORD's
# player file, puts the module into demo-run/lord/welkmo and installs it with
# WelCfg, answering its questions the way a sysop would. Later runs keep the
# village as the last visit left it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake g++ make; do
  command -v "$tool" >/dev/null || { echo "Missing $tool: run  apt-get install -y cmake g++ make libgtest-dev"; exit 1; }
done
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target welkmo WelCfg make_demo_lord >/dev/null

lord="$root/demo-run/lord"
module="$lord/welkmo"
if [ "${1:-}" = "--fresh" ] || [ ! -f "$module/welkmo.dat" ]; then
  rm -rf "$root/demo-run"
  mkdir -p "$module"
  cp "$root"/demo/lord/* "$lord/"
  rm -f "$lord/players.txt"
  "$build/bin/make_demo_lord" "$root/demo/lord/players.txt" "$lord" >/dev/null
  cp "$build/bin/welkmo" "$build/bin/WelCfg" "$module/"
  # Key 2 (install), Enter for the default LORD path (the parent directory),
  # a key for each of the two pauses, then Q to quit the tool.
  printf '2\n  Q' | "$module/WelCfg" >/dev/null
  echo "Demo village installed in $lord"
else
  cp "$build/bin/welkmo" "$build/bin/WelCfg" "$module/"
fi
cd "$lord"
exec "$module/welkmo" 1
