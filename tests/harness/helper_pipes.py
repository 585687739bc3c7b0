"""The pipe protocol of the tests' desktop helpers (wayland_keys, kwin_screen.py,
mutter_remote.py), and the picture file they write.

A helper runs as PROGRAM COMMANDS REPLIES, two named pipes. Its first line on REPLIES, "ready",
comes once it is set up. Each line then read from COMMANDS is one command, and gets one line on
REPLIES: "ok", or what went wrong. The commands:
  down KEY, up KEY   KEY an X key name ("Return", "b", "B", "Shift_L"); a capital letter is the
                     Shift_L key around its letter, as a person types it
  shot FILE.ppm      the screen as the desktop shows it, written to FILE as a PPM picture (P6)
A helper takes the commands of its desktop's part; any other line is answered "not a command".
"""
import sys


def pipes(program):
    """The paths of COMMANDS and REPLIES from the command line; ends the program when not given."""
    if len(sys.argv) != 3:
        print("usage: %s COMMANDS REPLIES" % program, file=sys.stderr)
        sys.exit(2)
    return sys.argv[1], sys.argv[2]


def serve(commands_path, replies_path, handlers, errors, who):
    """Says "ready", then answers each command until COMMANDS is closed. handlers maps a command's
    word to a function of its argument that returns the reply; an exception of the kinds in
    errors is answered with its message after who."""
    with open(commands_path) as commands, open(replies_path, "w") as replies:
        replies.write("ready\n")
        replies.flush()
        for line in commands:
            words = line.split()
            try:
                if len(words) == 2 and words[0] in handlers:
                    reply = handlers[words[0]](words[1])
                else:
                    reply = "not a command: " + line.strip()
            except errors as error:
                reply = "%s: %s" % (who, getattr(error, "message", error))
            replies.write(reply + "\n")
            replies.flush()


def write_ppm(path, width, height, rgb):
    """A picture of width x height, its RGB bytes given in pieces in order (rows, or the whole)."""
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        for piece in rgb:
            out.write(piece)
