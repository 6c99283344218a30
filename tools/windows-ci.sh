#!/usr/bin/env bash
# Builds welkmo.exe, WelCfg.exe and the unit tests for Windows with
# MinGW-w64 and runs them under Wine: the unit tests, then a WelCfg install
# into a generated LORD directory and a welkmo visit at its console (keys on
# standard input), as a Windows sysop would run them.
#
# Wine 8 cannot hand an inherited socket to a child process (its sends fail
# with WSAENOTSOCK), so no visit here runs on a socket a launcher passed on;
# the platform tests drive the kit's socket layer in one process instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64 mingw-w64)
command -v wine >/dev/null || need+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi

configure_log=$(mktemp)
if ! cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWELK_WERROR=ON >"$configure_log" 2>&1; then
  cat "$configure_log"
  exit 1
fi
rm -f "$configure_log"
cmake --build "$build" -j"$(nproc)"

if x86_64-w64-mingw32-objdump -p "$build/bin/welkmo.exe" | grep -qi 'DLL Name: lib'; then
  echo "welkmo.exe needs a MinGW runtime DLL: it must link statically" >&2
  exit 1
fi

WINEPREFIX=$(mktemp -d /tmp/welk-wine.XXXXXX)
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/welk-windows.XXXXXX)
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${WELK_KEEP_WINE_RUN:-}" ] || rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1 || true

# Cases whose expectations are those of a POSIX system: two files whose
# names differ only in case, "/" in literal paths, the module's command
# spelled "welkmo *" and the tool's POSIX default directories (on Windows it
# writes and offers the DOS tool's "WELKMO *" and C:\LORD paths).
posix_only=(
  'RecordIo.NamesAreMatchedWithoutCase'
  'SendMail.AppendsAfterWhatTheFileHoldsInAnyCase'
  'AppendNews.AddsTheEntryAndTheClosingLine'
  'LockName.ReplacesTheLastCharacterAndKeepsTheDirectory'
  'LockFile.ASecondStaleLockIsBrokenToo'
  'ResolveFileName.FindsAnExistingFileOfAnyCase'
  'ResolveFileName.AFileFoundOnceIsStillLookedAtAfresh'
  'Paths.APathThroughTheCurrentDirectoryReachesItsFile'
  'TextFiles.WriteReplacesAndAppendAddsWithCrLf'
  'Paths.SeparatorsAndJoins'
  'Paths.CurrentAndProgramDirectory'
  'SleepAtHomeTest.GoingToSleepTellsLordAndTheSpouseAndEndsTheRun'
  'SleepAtHomeTest.DecliningToWakeSleepsOnWithoutMail'
  'SleepAtHomeTest.AWholeNightFromTheHouseMenuBackIntoIt'
  'InstallTest.CommandLineUsesTheGameFileAsSpelled'
  'InstallTest.InstallsIntoLord'
  'InstallTest.KeepsOptionsAndCarriesOnTheLastLineWithoutEnd'
  'InstallTest.ModuleLineFoundBeyondTheFirstFiftyCharacters'
  'ModuleLine.RecognisesOnlyTheModulesCommand'
  'UninstallTest.CommandAsLastLine'
  'UninstallTest.RemovesTheLastOfSeveralModuleLines'
  'WrittenHereOrByTheDosTool/UninstallLines.RemovesExactlyTheTwoLines/0'
  'UpgradeTest.ConvertRefusesWithoutLosingAnything'
  'UpgradeTest.DecliningTheUpdateKeepsTheOldResidents'
  'UpgradeTest.FromEighteenConvertsAndAddsTheNewHouses'
  'UpgradeTest.NewHousesGoOnlyIntoFreeSlots'
  'UpgradeTest.SecondUpgradeFindsNothingToDo'
  'UpgradeTest.WithoutHousesFileWritesTheBuiltInTypes'
  'UpgradeInterruptedTest.AnEndAtEveryQuestionLeavesOldDataOrCompleteData'
  'UpgradeInterruptedTest.ABackupOfSomethingElseStopsTheUpgradeBeforeAnyWrite'
  'UpgradeInterruptedTest.OnlyTheBackupLeftIsUpgradedFromTheBackup'
)
filter="-$(IFS=:; echo "${posix_only[*]}")"

passed=0
failed=0
for suite in store kit game town config kit_logic; do
  echo "== $suite tests under Wine"
  if (cd "$work" && wine "$build/bin/${suite}_tests.exe" --gtest_filter="$filter" >"$work/$suite.log" 2>&1); then
    passed=$((passed + 1))
    grep -E '^\[  PASSED  \]' "$work/$suite.log" || true
  else
    failed=$((failed + 1))
    cat "$work/$suite.log"
  fi
done

# ---- End to end: install with WelCfg, then one visit at the console ----
echo "== WelCfg install and a welkmo visit under Wine"
lord="$work/lord"
module="$lord/welkmo"
mkdir -p "$module"
cp "$root"/demo/lord/* "$lord/"
rm -f "$lord/players.txt"
wine "$build/bin/make_demo_lord.exe" "$(winepath -w "$root/demo/lord/players.txt")" "$(winepath -w "$lord")" >/dev/null
cp "$build/bin/welkmo.exe" "$build/bin/WelCfg.exe" "$module/"
lord_win="$(winepath -w "$lord")\\"
e2e_ok=1
# Key 2 (install), LORD's directory, a key for each of the two pauses, Q.
printf '2%s\n  Q' "$lord_win" >"$work/install-keys.txt"
if ! (cd "$module" && wine "$module/WelCfg.exe" <"$work/install-keys.txt" >"$work/install.log" 2>&1); then
  echo "WelCfg.exe failed:"; cat "$work/install.log"; e2e_ok=0
fi
module_line="$(winepath -w "$module")\\WELKMO *"
if ! grep -qF "$module_line" "$lord/3rdparty.dat"; then
  echo "3rdparty.dat lacks the module line $module_line:"; cat "$lord/3rdparty.dat"; e2e_ok=0
fi
[ -f "$module/welkmo.dat" ] || { echo "WelCfg wrote no welkmo.dat"; e2e_ok=0; }

# The demo's node files are a BBS's (DOOR32); this visit is at the console:
# node1.dat says BBSTYPE LOCAL, keys from stdin.
# Enter at the version screen's pause, then R on Main Street returns to LORD.
printf 'BBSTYPE LOCAL\r\n' >"$lord/node1.dat"
printf '\r\r\r\r\rR\rR\r' >"$work/visit-keys.txt"
set +e
(cd "$lord" && timeout 120 wine "$module/welkmo.exe" 1 <"$work/visit-keys.txt" >"$work/visit.log" 2>&1)
visit=$?
set -e
if [ "$visit" -ne 0 ]; then
  echo "welkmo.exe ended with $visit:"; cat "$work/visit.log"; e2e_ok=0
fi
if grep -q 'Carrier Dropped' "$work/visit.log"; then
  echo "the visit did not get its keys:"; cat "$work/visit.log"; e2e_ok=0
fi
# The version screen, Main Street, and R's way back to LORD.
for seen in 'Version 2.00!' 'Main Street' 'you head back'; do
  if ! grep -q "$seen" "$work/visit.log"; then
    echo "the visit did not show \"$seen\":"; cat "$work/visit.log"; e2e_ok=0
  fi
done
if [ "$e2e_ok" -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "== Windows under Wine: $passed of $((passed + failed)) runs green (the six test programs, the end-to-end run)"
[ "$failed" -eq 0 ]
