#!/usr/bin/env bash
# Builds Welkmore and plays it on the bundled demo LORD village.
#
#   bash tools/play-demo.sh            play node 1 at this console
#   bash tools/play-demo.sh --fresh    start the village over, then play
#   bash tools/play-demo.sh --telnet [PORT]
#                                      serve node 1 and node 2 over Telnet on
#                                      127.0.0.1:PORT (2323) for two callers
#
# The first run (or --fresh) copies demo/lord to demo-run/lord, writes LORD's
# player file, puts the module into demo-run/lord/welkmo, installs it with
# WelCfg as a sysop would (key 2, Enter for LORD's directory) and then moves
# the demo residents in: the couple's shared house, safes, a security system,
# crimes on record. Later runs keep the village as the last visit left it.
#
# LORD's node files say BBSTYPE DOOR32 with a drop directory per node, as
# under a BBS. At the console this script writes node 1's DOOR32.SYS itself
# with comm type 0, the way Synchronet runs a standard-I/O door; over Telnet
# the launcher writes it with the caller's socket.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in cmake g++ make; do
  command -v "$tool" >/dev/null || { echo "Missing $tool: run  apt-get install -y cmake g++ make libgtest-dev"; exit 1; }
done
mode=console
port=2323
case "${1:-}" in
  --fresh) rm -rf "$root/demo-run" ;;
  --telnet) mode=telnet; port=${2:-2323} ;;
  "") ;;
  *) echo "usage: bash tools/play-demo.sh [--fresh | --telnet [PORT]]"; exit 2 ;;
esac

build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target welkmo WelCfg make_demo_lord telnet_launcher >/dev/null

lord="$root/demo-run/lord"
module="$lord/welkmo"
if [ ! -f "$module/welkmo.dat" ]; then
  rm -rf "$root/demo-run"
  mkdir -p "$module"
  cp "$root"/demo/lord/* "$lord/"
  rm -f "$lord/players.txt"
  "$build/bin/make_demo_lord" "$root/demo/lord/players.txt" "$lord" >/dev/null
  cp "$build/bin/welkmo" "$build/bin/WelCfg" "$module/"
  # Key 2 (install), Enter for the default LORD path (the parent directory),
  # a key for each of the two pauses, then Q to quit the tool.
  printf '2\n  Q' | "$module/WelCfg" >/dev/null
  [ -f "$module/wversion.dat" ] || { echo "WelCfg did not install the module into $lord"; exit 1; }
  "$build/bin/make_demo_lord" --residents "$root/demo/lord/players.txt" "$module" >/dev/null
  echo "Demo village installed in $lord"
else
  cp "$build/bin/welkmo" "$build/bin/WelCfg" "$module/"
fi
cd "$lord"

if [ "$mode" = telnet ]; then
  shown=$port
  [ "$port" = 0 ] && shown="<the port printed below>"
  echo "Two callers: in two other terminals run  telnet 127.0.0.1 $shown"
  echo "The first is Demo Warrior on node 1, the second Lady Brightblade on node 2."
  exec "$build/bin/telnet_launcher" -n 1 -n 2 -t 60 "$port" "$module/welkmo" '*'
fi

# Node 1 at the console: a DOOR32.SYS for a caller on standard I/O.
mkdir -p bbs/node1
printf '0\r\n-1\r\n38400\r\nWelkmore demo\r\n1\r\nDemo Warrior\r\nDemo Warrior\r\n100\r\n60\r\n1\r\n1\r\n' \
  > bbs/node1/door32.sys
exec "$module/welkmo" 1
