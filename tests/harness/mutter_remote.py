#!/usr/bin/python3
"""mutter_remote.py COMMANDS REPLIES: keys and pictures of a GNOME desktop through mutter's own
remote-desktop and screen-cast D-Bus services, as a remote-desktop program uses them, for the
commands of the desktop helpers' protocol (helper_pipes.py). Uses the session bus of
$DBUS_SESSION_BUS_ADDRESS, and the PipeWire of $XDG_RUNTIME_DIR for the pictures. The keys go to
mutter's virtual keyboard (NotifyKeyboardKeysym), which is how a player's keyboard reaches the
windows: mutter alone decides which window has the focus.
"""
import ctypes
import os
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gio, GLib, Gst  # noqa: E402

import helper_pipes  # noqa: E402

BUS_NAME_RD = "org.gnome.Mutter.RemoteDesktop"
BUS_NAME_SC = "org.gnome.Mutter.ScreenCast"


def proxy(bus, name, path, interface):
    return Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None, name, path, interface, None)


XKB = ctypes.CDLL("libxkbcommon.so.0")
XKB.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]
XKB.xkb_keysym_from_name.restype = ctypes.c_uint32


def keysym(name):
    """The X keysym of a key name, from xkbcommon's table of names (the same as X's)."""
    return XKB.xkb_keysym_from_name(name.encode(), 0) or None


def main():
    commands, replies = helper_pipes.pipes("mutter_remote.py")
    Gst.init(None)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    remote = proxy(bus, BUS_NAME_RD, "/org/gnome/Mutter/RemoteDesktop", BUS_NAME_RD)
    session_path = remote.call_sync("CreateSession", None, 0, -1, None).unpack()[0]
    session = proxy(bus, BUS_NAME_RD, session_path, BUS_NAME_RD + ".Session")
    session_id = session.get_cached_property("SessionId").unpack()

    # The screen cast belongs to the remote-desktop session and shows the first monitor, or the
    # area "X Y WIDTH HEIGHT" of STACKSWAP_SCREEN_AREA (every monitor of the desktop, say).
    cast = proxy(bus, BUS_NAME_SC, "/org/gnome/Mutter/ScreenCast", BUS_NAME_SC)
    cast_path = cast.call_sync(
        "CreateSession",
        GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)),
        0, -1, None).unpack()[0]
    cast_session = proxy(bus, BUS_NAME_SC, cast_path, BUS_NAME_SC + ".Session")
    no_cursor = {"cursor-mode": GLib.Variant("u", 0)}
    area = os.environ.get("STACKSWAP_SCREEN_AREA")
    if area:
        x, y, width, height = (int(n) for n in area.split())
        record = ("RecordArea", GLib.Variant("(iiiia{sv})", (x, y, width, height, no_cursor)))
    else:
        record = ("RecordMonitor", GLib.Variant("(sa{sv})", ("", no_cursor)))
    stream_path = cast_session.call_sync(*record, 0, -1, None).unpack()[0]
    stream = proxy(bus, BUS_NAME_SC, stream_path, BUS_NAME_SC + ".Stream")

    # The latest frame, kept as it comes. Mutter sends a frame only when the screen changed, so
    # a still screen is its last frame. The stream comes once PipeWire and its session manager
    # have taken it, which may be after the keys are wanted: the pictures wait for it, not they.
    latest = {}
    came = threading.Condition()
    pipelines = []

    def new_sample(appsink):
        with came:
            latest["sample"] = appsink.emit("pull-sample")
            came.notify_all()
        return Gst.FlowReturn.OK

    def stream_added(node):
        print("screen cast stream %d" % node, file=sys.stderr)
        pipeline = Gst.parse_launch(
            "pipewiresrc path=%d always-copy=true ! videoconvert ! video/x-raw,format=RGB ! "
            "appsink name=sink max-buffers=1 drop=true sync=false emit-signals=true" % node)
        pipeline.get_by_name("sink").connect("new-sample", new_sample)
        pipeline.set_state(Gst.State.PLAYING)
        pipelines.append(pipeline)

    stream.connect("g-signal", lambda p, sender, signal, params: stream_added(params.unpack()[0])
                   if signal == "PipeWireStreamAdded" else None)
    session.call_sync("Start", None, 0, -1, None)
    print("remote-desktop session started", file=sys.stderr)

    def shot(path):
        with came:
            came.wait_for(lambda: "sample" in latest, timeout=10)
            sample = latest.get("sample")
        if sample is None:
            return "no picture from the screen cast yet" if not pipelines else \
                "no picture came from the screen cast"
        caps = sample.get_caps().get_structure(0)
        width, height = caps.get_value("width"), caps.get_value("height")
        buffer = sample.get_buffer()
        data = buffer.extract_dup(0, buffer.get_size())
        stride = len(data) // height
        helper_pipes.write_ppm(path, width, height,
                               (data[y * stride:y * stride + width * 3] for y in range(height)))
        return "ok"

    def key(name, down):
        value = keysym(name)
        if value is None:
            return "no key is called " + name
        shifted = name != name.lower() and len(name) == 1
        steps = [("Shift_L", True), (name.lower(), down)] if shifted and down else \
            [(name.lower(), down), ("Shift_L", False)] if shifted else [(name, down)]
        for step, pressed in steps:
            session.call_sync("NotifyKeyboardKeysym",
                              GLib.Variant("(ub)", (keysym(step), pressed)), 0, -1, None)
        return "ok"

    # The main loop keeps the D-Bus connection served; the pipes are read beside it.
    def serve():
        helper_pipes.serve(commands, replies,
                           {"down": lambda name: key(name, True),
                            "up": lambda name: key(name, False), "shot": shot},
                           GLib.Error, "mutter")
        loop.quit()

    loop = GLib.MainLoop()
    threading.Thread(target=serve, daemon=True).start()
    loop.run()
    for pipeline in pipelines:
        pipeline.set_state(Gst.State.NULL)
    session.call_sync("Stop", None, 0, -1, None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
