#!/bin/bash
# Runs the 64-bit pointer check (high_pointers.exe) under Wine on a private Xvfb and passes on
# its status. Uses the Wine prefix named by WINEPREFIX, or makes a fresh one and removes it.
# Usage: run_high_pointers.sh path/to/high_pointers.exe [--memory-only | --no-sound]
set -euo pipefail

exe=$(realpath "$1")
shift
work=$(mktemp -d)
xvfb=""
own_prefix=""
cleanup() {
    [ -n "$own_prefix" ] && WINEPREFIX="$own_prefix" wineserver -k 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "run_high_pointers: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(cat "$work/display")"

# A null ALSA device gives Wine's wave-out somewhere to play without sound hardware.
mkdir -p "$work/home"
printf 'pcm.!default {\n    type null\n}\n' >"$work/home/.asoundrc"
export HOME="$work/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${WINEPREFIX:-}" ]; then
    own_prefix="$work/prefix"
    export WINEPREFIX="$own_prefix"
    wineboot -i >/dev/null 2>&1
    # Unmanaged windows: with no window manager, Wine waits 2 s for each managed one it hides.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
fi

cd "$work"
status=0
timeout 120 wine "$exe" "$@" || status=$?
exit "$status"
