#!/usr/bin/env bash
# The Windows stage of ./test.sh, which also runs on its own: makes the zip with
# ./package-windows.sh, checks that both programs import only Windows' own DLLs, unzips the zip
# into build-windows/test/, runs both programs under Wine on a private Xvfb in a fresh Wine prefix
# made there (build/tests/windows/wine_session_test), then the library's 64-bit pointer check
# (tests/windows/run_high_pointers.sh) in the same prefix; beside them, twelve starts and exits
# on a 1920x1080 Xvfb and a prefix of their own (build/tests/windows/wine_stress_test), which
# STACKSWAP_WINE_STRESS=0 leaves out. Also checks the manifest in both programs and that the zip
# made again is the same. Prints the time of each step.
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
version=$(game_version)
[ "${STACKSWAP_NATIVE_BUILT:-0}" = 1 ] ||
    cmake --build build -j"$(nproc)" --target wine_session_test wine_stress_test >/dev/null

# Both programs must need only Windows' own DLLs, so the zip is all a player needs.
status=0
own_dlls=" msvcrt.dll KERNEL32.dll USER32.dll GDI32.dll SHELL32.dll ole32.dll DDRAW.dll DSOUND.dll WINMM.dll ADVAPI32.dll "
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

# The application manifest, byte for byte our file, as resource 1 of type 24 (RT_MANIFEST), the
# one Windows reads at start, in both programs as the zip has them.
manifest_of() { # the .exe -> the bytes of its resource 24/1 on standard output
    local exe=$1 leaf rva size section_rva file_offset
    leaf=$(x86_64-w64-mingw32-objdump -p "$exe" |
        awk '/Resource Directory section/ {on = 1} on && /^0[0-9a-f]+   Entry: ID: / {type = $4}
             on && type == "0x000018," && /Leaf: Addr:/ {print $4, $6; exit}' | tr -d ',')
    [ -n "$leaf" ] || return 1
    read -r rva size <<<"$leaf"
    read -r section_rva file_offset < <(x86_64-w64-mingw32-objdump -h "$exe" |
        awk '$2 == ".rsrc" {print $4, $6}')
    section_rva=$((0x$section_rva - 0x140000000))
    dd if="$exe" iflag=skip_bytes,count_bytes skip=$((0x$file_offset + rva - section_rva)) \
        count=$((size)) status=none
}
for program in stackswap stackswap-solid; do
    if manifest_of "build-windows/zip/stackswap-$version/$program.exe" | cmp -s - install/windows/stackswap.manifest; then
        echo "$program.exe holds the application manifest"
    else
        echo "FAIL: $program.exe does not hold install/windows/stackswap.manifest as resource 24/1" >&2
        status=1
    fi
done

# The zip again, from the same build, in two other folders: later, and with another umask (the
# link is not repeated; the strip, the staging and the zip are). Same bytes, or it is not
# reproducible; and its entries sorted, each with the fixed mode.
again="$top/build-windows/again"
rm -rf "$again"
for n in 1 2; do
    sleep 1
    (umask 0$((n + 1))7 && install/windows/make-zip.sh build-windows/game build-windows/allegro \
        "$again/$n" "$again/$n.zip")
done
zips=("dist/stackswap-$version-windows-x64.zip" "$again/1.zip" "$again/2.zip")
sha256sum "${zips[@]}"
if [ "$(sha256sum "${zips[@]}" | cut -d' ' -f1 | sort -u | wc -l)" != 1 ]; then
    echo "FAIL: the zip made three times is not the same three times" >&2
    status=1
fi
names=$(unzip -Z1 "${zips[0]}")
modes=$(unzip -Z "${zips[0]}" | awk '/^[-d]/ {print $1}' | sort -u | tr '\n' ' ')
if [ "$names" != "$(LC_ALL=C sort <<<"$names")" ] || [ "$modes" != "-rw-r--r-- drwxr-xr-x " ]; then
    echo "FAIL: the zip's entries are not in byte order or not of the fixed modes: $modes" >&2
    status=1
fi
rm -rf "$again"

echo "== the Windows programs under Wine"
scratch="$top/build-windows/test"
rm -rf "$scratch"
mkdir -p "$scratch"
unzip -q "dist/stackswap-$version-windows-x64.zip" -d "$scratch"
# A fresh 64-bit prefix (made by the test, on its own display), no Mono or Gecko installers, no
# Wine messages, and no sound driver: a player without a sound device gets a silent game.
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
# Wine turns a Unix path into a Windows one through the locale's character set: under the POSIX
# locale (a login shell on a minimal Debian has no LANG) it cannot map the test's folder named in
# katakana. C.UTF-8 is on every Debian; a player's Windows never sees this.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv="
export STACKSWAP_WINDOWS_GAME="$scratch/stackswap-$version"
# The starts and exits with the focus given at many moments, beside the sessions: its own X
# server and prefix, and most of its time Wine waits, leaving the processor to them.
stress=""
if [ "${STACKSWAP_WINE_STRESS:-1}" = 1 ]; then
    WINEPREFIX="$scratch/stress-prefix" build/tests/windows/wine_stress_test >"$scratch/stress.log" 2>&1 &
    stress=$!
    trap 'kill $stress 2>/dev/null || true' EXIT
fi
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
checked=$(date +%s)

if [ -n "$stress" ]; then
    echo "== starts and exits under Wine, the focus given at many moments (wine_stress_test)"
    wait $stress || status=1
    trap - EXIT
    grep -E '^\[ stress|^\[  (FAILED|PASSED) |Failure|error' "$scratch/stress.log" || cat "$scratch/stress.log"
fi

echo "== the Windows stage: packaging $((packaged - started)) s, the programs under Wine $((sessions - packaged)) s, the pointer check $((checked - sessions)) s, the rest of the starts and exits $(seconds_since "$checked") s, all $(seconds_since "$started") s"
exit $status
