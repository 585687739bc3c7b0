#!/usr/bin/python3
"""kwin_screen.py COMMANDS REPLIES: pictures of a KDE desktop as KWin shows it, through its
screenshot D-Bus service (org.kde.KWin.ScreenShot2), for the command "shot FILE.ppm" of the
desktop helpers' protocol (helper_pipes.py). Uses the session bus of $DBUS_SESSION_BUS_ADDRESS;
KWin must run with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, since this program has no desktop entry
granting it the service.
"""
import os
import sys

from gi.repository import Gio, GLib

import helper_pipes


def shot(bus, path):
    readable, writable = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(writable)
    os.close(writable)
    try:
        result, _ = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
            "CaptureActiveScreen", GLib.Variant("(a{sv}h)", ({}, 0)),
            GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 30000, fds, None)
    finally:
        for fd in fds.steal_fds():
            os.close(fd)
    info = result.unpack()[0]
    chunks = []
    while True:
        chunk = os.read(readable, 1 << 20)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(readable)
    data = b"".join(chunks)
    width, height, stride = info["width"], info["height"], info["stride"]
    # 32 bits a pixel, blue, green, red and alpha in memory (QImage's ARGB32 kinds).
    if info.get("format") not in (4, 5, 6) or len(data) < stride * height:
        return "not a picture of a known kind: %s" % info
    if stride != width * 4:
        data = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
    rgb = bytearray(width * height * 3)
    rgb[0::3] = data[2::4]
    rgb[1::3] = data[1::4]
    rgb[2::3] = data[0::4]
    helper_pipes.write_ppm(path, width, height, [rgb])
    return "ok"


def main():
    commands, replies = helper_pipes.pipes("kwin_screen.py")
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    helper_pipes.serve(commands, replies, {"shot": lambda path: shot(bus, path)}, GLib.Error,
                       "KWin")
    return 0


if __name__ == "__main__":
    sys.exit(main())
