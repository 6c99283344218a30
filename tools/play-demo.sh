#!/usr/bin/env bash
# Builds Welkmore and plays it on the bundled demo LORD village.
#
#   bash tools/play-demo.sh [--fresh] [--new-day] [--node N | --as NAME]
#   bash tools/play-demo.sh [--fresh] [--new-day] --telnet [PORT]
#   bash tools/play-demo.sh [--fresh] [--new-day] --setup
#
#   (nothing)       play node 1, Demo Warrior, at this console
#   --node N        play node N's caller at this console: 1 Demo Warrior,
#                   2 Lady Brightblade, 3 Elsa Thornfield, the newcomer
#                   without a house (the first-visit street and the Model),
#                   4 Elsa again, on the node Telnet gives her
#   --as NAME       play LORD's player NAME (or the first whose name begins
#                   with it, case aside) on node 3, e.g. --as Rowan
#   --telnet [PORT] serve three callers over Telnet on 127.0.0.1:PORT (2323):
#                   node 1 and node 2 (the couple), node 4 (the newcomer)
#   --fresh         start the village over first
#   --new-day       the next visit is a new day (the day's maintenance runs,
#                   houses bought yesterday are finished)
#   --setup         set the village up and install the programs, play nothing
#
# The first run (or --fresh) copies demo/lord to demo-run/lord, writes LORD's
# player file, puts the module into demo-run/lord/welkmo, installs it with
# WelCfg's command line as a set-up script would (WelCfg install, WelCfg
# options track_crimes yes), moves the demo residents in (the couple's
# shared house, safes, security systems, crimes on record) and writes the
# town's bulletins (welkmore.ans, .asc, .htm, .json in the module
# directory; every visit that changes them writes them again). Later runs keep
# the village as the last visit left it. Each run installs the programs just
# built as new files renamed over the old, so a door still running keeps its
# own copy.
#
# Nodes 1, 2 and 4 have LORD node files for BBSTYPE DOOR32 with a drop
# directory per node, as under a BBS: at the console this script writes the
# node's DOOR32.SYS itself with comm type 0, the way Synchronet runs a
# standard-I/O door; over Telnet the launcher writes it with the caller's
# socket. Node 3's node file says BBSTYPE LOCAL: the console is the caller's.
#
# WELK_DEMO_BIN=DIR uses the programs already built in DIR instead of
# building; WELK_DEMO_RUN=DIR keeps the village in DIR instead of demo-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: bash tools/play-demo.sh [--fresh] [--new-day] [--node N | --as NAME | --telnet [PORT] | --setup]"

mode=console
port=2323
node=""
as=""
fresh=0
new_day=0
while [ $# -gt 0 ]; do
  case "$1" in
    --fresh) fresh=1 ;;
    --new-day) new_day=1 ;;
    --setup) mode=setup ;;
    --node)
      [[ "${2:-}" =~ ^[1-4]$ ]] || { echo "--node wants a demo node, 1 to 4"; echo "$usage"; exit 2; }
      node=$2; shift ;;
    --as)
      [ -n "${2:-}" ] || { echo "--as wants a player's name"; echo "$usage"; exit 2; }
      as=$2; shift ;;
    --telnet)
      mode=telnet
      if [[ "${2:-}" =~ ^[0-9]+$ ]]; then port=$2; shift; fi ;;
    -h|--help) sed -n '4,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "$usage"; exit 2 ;;
  esac
  shift
done

if [ "$mode" != console ] && [ -n "$node$as" ]; then
  echo "--node and --as are for play at the console, not for --$mode"; exit 2
fi
# --as plays on node 3, the console's node of its own.
[ -n "$node" ] || { [ -n "$as" ] && node=3 || node=1; }

if [ -n "${WELK_DEMO_BIN:-}" ]; then
  bin=$WELK_DEMO_BIN
else
  for tool in cmake g++ make; do
    command -v "$tool" >/dev/null || { echo "Missing $tool: run  apt-get install -y cmake g++ make"; exit 1; }
  done
  build="$root/build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target welkmo WelCfg make_demo_lord telnet_launcher >/dev/null
  bin="$build/bin"
fi

run=${WELK_DEMO_RUN:-$root/demo-run}
lord="$run/lord"
module="$lord/welkmo"
list="$root/demo/lord/players.txt"

# Puts `program` into the module directory as a new file renamed over the
# old one: a door still running the old file keeps it.
install_program() {
  cp "$bin/$1" "$module/.$1.new"
  mv -f "$module/.$1.new" "$module/$1"
}

[ "$fresh" = 1 ] && rm -rf "$run"
if [ ! -f "$module/welkmo.dat" ]; then
  rm -rf "$lord"
  mkdir -p "$module"
  cp "$root"/demo/lord/* "$lord/"
  rm -f "$lord/players.txt"
  "$bin/make_demo_lord" "$list" "$lord" >/dev/null
  install_program welkmo
  install_program WelCfg
  # WelCfg's command line, as a set-up script uses it: install into the
  # parent directory (LORD's), switch crime tracking on.
  "$module/WelCfg" install "$lord" >/dev/null || { echo "WelCfg did not install the module into $lord"; exit 1; }
  "$module/WelCfg" options track_crimes yes >/dev/null
  "$bin/make_demo_lord" --residents "$list" "$module" >/dev/null
  # The town's bulletins for the residents just moved in.
  "$module/WelCfg" bulletins >/dev/null
  echo "Demo village installed in $lord"
else
  install_program welkmo
  install_program WelCfg
fi
# Without the day's record the next start takes today for a new day.
if [ "$new_day" = 1 ]; then
  rm -f "$module/wtime.dat"
  echo "The next visit starts a new day."
fi
cd "$lord"

case "$mode" in
  setup) exit 0 ;;
  telnet)
    shown=$port
    [ "$port" = 0 ] && shown="<the port printed below>"
    echo "Three callers: in other terminals run  telnet 127.0.0.1 $shown"
    echo "The first is Demo Warrior on node 1, the second Lady Brightblade on node 2,"
    echo "the third Elsa Thornfield, a newcomer without a house, on node 4."
    exec "$bin/telnet_launcher" -n 1 -n 2 -n 4 -t 60 "$port" "$module/welkmo" '*'
    ;;
esac

# LORD's info.<node>: the demo's caller of the node, or the player --as names
# (the first whose name, colour codes and case aside, begins with NAME).
info="$root/demo/lord/info.$node"
if [ -n "$as" ]; then
  found=$(awk -F'|' -v want="$as" '
    $1 == "player" || $1 == "empty" {
      name = $2; gsub(/`./, "", name)
      if ($1 == "player" && index(tolower(name), tolower(want)) == 1) { print n "|" name; exit }
      n++
    }' "$list")
  [ -n "$found" ] || { echo "No player of the demo village is called $as (see $list)"; exit 2; }
  player=${found%%|*}
  name=${found#*|}
  # Lines 1 and 6-8: the player's number, LORD name, first and last name.
  first=${name%% *}
  last=${name#"$first"}
  awk -v player="$player" -v name="$name" -v first="$first" -v last="${last# }" '
    BEGIN { ORS = "\r\n" } { sub(/\r$/, "") }
    NR == 1 { $0 = player } NR == 6 { $0 = name } NR == 7 { $0 = first } NR == 8 { $0 = last } { print }' \
    "$info" > "info.$node"
else
  cp "$info" "info.$node"
fi

# A DOOR32 node's drop file for a caller on standard I/O.
drop=$(sed -n 's/^BBSDROP \([^[:space:]]*\).*/\1/p' "node$node.dat")
if [ -n "$drop" ]; then
  mkdir -p "$drop"
  printf '0\r\n-1\r\n38400\r\nWelkmore demo\r\n1\r\nDemo Player\r\nDemo Player\r\n100\r\n60\r\n1\r\n%s\r\n' \
    "$node" > "$drop/door32.sys"
fi
status=0
"$module/welkmo" "$node" || status=$?
echo
echo "Back from Welkmore. Other callers: bash tools/play-demo.sh --node 2 (Lady Brightblade),"
echo "--node 3 (Elsa Thornfield, a newcomer) or --as NAME; --new-day makes the next visit"
echo "a new day (a house bought today is finished then); --help lists every option."
exit "$status"
