#!/usr/bin/env bash
# The Windows stage of ./test.sh, which also runs on its own: makes the zip with
# ./package-windows.sh, checks that both programs import only Windows' own DLLs, unzips the zip
# into build-windows/test/, runs both programs under Wine on a private Xvfb in a fresh Wine prefix
# made there (build/tests/windows/wine_session_test), then the library's 64-bit pointer check
# (tests/windows/run_high_pointers.sh) in the same prefix. Prints the time of each step.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$top"
source .ci/setup.sh

install_missing .ci/packages-game.txt .ci/packages-test.txt .ci/packages-windows.txt \
    .ci/packages-windows-test.txt
started=$(date +%s)
seconds_since() { echo $(($(date +%s) - $1)); }

./package-windows.sh
packaged=$(date +%s)
version=$(sed -n 's/^project(StackSwap VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cmake --build build -j"$(nproc)" --target wine_session_test >/dev/null

# Both programs must need only Windows' own DLLs, so the zip is all a player needs.
status=0
own_dlls=" msvcrt.dll KERNEL32.dll USER32.dll GDI32.dll SHELL32.dll ole32.dll DDRAW.dll DSOUND.dll WINMM.dll "
for program in stackswap stackswap-solid; do
    imports=$(x86_64-w64-mingw32-objdump -p "build-windows/game/$program.exe" | sed -n 's/^\s*DLL Name: //p')
    echo "$program.exe imports: $(echo $imports)"
    for dll in $imports; do
        case "$own_dlls" in
            *" $dll "*) ;;
            *) echo "FAIL: $program.exe imports $dll, which is not one of Windows' own DLLs" >&2; status=1 ;;
        esac
    done
done

echo "== the Windows programs under Wine"
scratch="$top/build-windows/test"
rm -rf "$scratch"
mkdir -p "$scratch"
unzip -q "dist/stackswap-$version-windows-x64.zip" -d "$scratch"
# A fresh 64-bit prefix (made by the test, on its own display), no Mono or Gecko installers, no
# Wine messages, and no sound driver: a player without a sound device gets a silent game.
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv="
export STACKSWAP_WINDOWS_GAME="$scratch/stackswap-$version"
build/tests/windows/wine_session_test || status=1
sessions=$(date +%s)

echo "== the library's 64-bit pointer check under Wine"
cmake --build build-windows/game -j"$(nproc)" --target high_pointers >/dev/null
# Unmanaged windows, as the check's runner sets in a prefix of its own: with no window manager,
# Wine waits 2 s for each managed window it hides.
# wine reg runs with no display: its server must be gone before the check meets one.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver --wait
tests/windows/run_high_pointers.sh build-windows/game/high_pointers.exe || status=1
WINEPREFIX="$scratch/prefix" wineserver --kill 2>/dev/null || true

echo "== the Windows stage: packaging $((packaged - started)) s, the programs under Wine $((sessions - packaged)) s, the pointer check $(seconds_since "$sessions") s, all $(seconds_since "$started") s"
exit $status
