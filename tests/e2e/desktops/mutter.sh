#!/bin/sh
# mutter.sh WIDTH HEIGHT [WIDTH HEIGHT X Y]: GNOME's mutter headless with Xwayland, in a D-Bus
# session of its own with PipeWire and its session manager, for the screen cast; a second virtual
# monitor when its size is given, which mutter puts to the right of the first (X and Y unused).
set -e
here=$(dirname "$0")
if [ "$1" != --in-bus ]; then
    exec dbus-run-session --config-file="$here/session-bus.conf" -- "$0" --in-bus "$@"
fi
shift
pipewire &
# mutter connects to PipeWire as it starts, and has no screen cast when it found none: it starts
# once PipeWire's socket is there (30 s at most).
for i in $(seq 300); do
    [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
    sleep 0.1
done
wireplumber &
second=
[ $# -ge 4 ] && second="--virtual-monitor ${3}x$4"
# shellcheck disable=SC2086 # the second monitor's option, or nothing
exec mutter --headless --wayland --virtual-monitor "${1}x$2" $second \
    --wayland-display=wayland-stackswap "$here/started.sh"
