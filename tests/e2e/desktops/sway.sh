#!/bin/sh
# sway.sh WIDTH HEIGHT [WIDTH HEIGHT X Y]: sway headless with Xwayland, as the user nobody, since
# it refuses to run as root; a second output at X, Y when its size and place are given. Its configuration and start-up script are copied beside the sockets: nobody may not
# reach the checkout (Debian's /root is 0700).
set -e
runtime=$XDG_RUNTIME_DIR
cp "$(dirname "$0")/started.sh" "$runtime/started.sh"
cat >"$runtime/config" <<END
output HEADLESS-1 resolution ${1}x$2 position 0 0
xwayland enable
exec $runtime/started.sh
END
outputs=1
if [ $# -ge 6 ]; then
    echo "output HEADLESS-2 resolution ${3}x$4 position $5 $6" >>"$runtime/config"
    outputs=2
fi
chown -R nobody: "$runtime"
chmod 0700 "$runtime"
export WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=$outputs WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
exec setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- sway -c "$runtime/config"
