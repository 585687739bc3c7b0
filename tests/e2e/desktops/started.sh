#!/bin/sh
# Run by the compositor once its Xwayland is up, with the desktop's DISPLAY, WAYLAND_DISPLAY, its
# session bus (mutter, KWin) and its IPC socket (sway's SWAYSOCK) set: lets the tests' X programs,
# which run as root, in to that display, and writes those four, one a line, to
# $XDG_RUNTIME_DIR/desktop. Then it stays as long as the display does, since mutter and KWin end
# once the program they start ends; an X client ends when its server goes, so nothing is left.
set -e
xhost +si:localuser:root >/dev/null
printf '%s\n' "$DISPLAY" "$WAYLAND_DISPLAY" "${DBUS_SESSION_BUS_ADDRESS:-}" "${SWAYSOCK:-}" \
    >"$XDG_RUNTIME_DIR/desktop.new"
mv "$XDG_RUNTIME_DIR/desktop.new" "$XDG_RUNTIME_DIR/desktop"
exec xprop -root -spy _NET_SUPPORTED >/dev/null
