#!/bin/sh
# kwin.sh WIDTH HEIGHT: KDE's KWin with a virtual output and Xwayland, in a D-Bus session of its
# own, its fake input and screenshots open to the tests.
set -e
here=$(dirname "$0")
# A copy without the file capability Debian gives the program: where the tests run in a
# container that cannot grant it, running the original fails.
cp /usr/bin/kwin_wayland "$XDG_RUNTIME_DIR/kwin_wayland"
export KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
exec dbus-run-session --config-file="$here/session-bus.conf" -- "$XDG_RUNTIME_DIR/kwin_wayland" \
    --virtual --xwayland --width "$1" --height "$2" --socket wayland-stackswap "$here/started.sh"
