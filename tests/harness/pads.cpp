// Stand-in pads: FIFOs of the kernel's js_event records, and the environment that hands them to
// a program in place of its joystick devices.
#include "pads.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "processes.h"

const std::vector<int> XBOX_REST = {0, 0, -32767, 0, 0, -32767, 0, 0};

// The descriptor is non-blocking, so a full FIFO gives false at once instead of waiting. Value is
// cut to 16 bits and number to 8, so callers must stay within those ranges.
static bool send_event(const StandInPad &pad, uint8_t type, int number, int value) {
    js_event event{};
    event.time = static_cast<uint32_t>(now_ms());
    event.value = static_cast<int16_t>(value);
    event.type = type;
    event.number = static_cast<uint8_t>(number);
    // A write of one record is atomic on a FIFO: the reader never sees half of one.
    return pad.fd >= 0 && write(pad.fd, &event, sizeof event) == ssize_t(sizeof event);
}

bool plug_in(StandInPad *pad, const std::string &path, int axes, int buttons,
             const std::vector<int> &rest) {
    pad->path = path;
    pad->axes = axes;
    pad->buttons = buttons;
    // mkfifo fails when the path already exists, so a FIFO left by an earlier run has to go first.
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) != 0) return false;
    // Read and write: opening never waits for a reader, and the FIFO stays open until pull_out.
    pad->fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    bool written = pad->fd >= 0;
    // The first failed write ends both loops. The FIFO and descriptor then stay behind until
    // pull_out.
    for (int axis = 0; axis < axes && written; axis++)
        written = send_event(*pad, JS_EVENT_AXIS | JS_EVENT_INIT, axis,
                             axis < int(rest.size()) ? rest[axis] : 0);
    for (int button = 0; button < buttons && written; button++)
        written = send_event(*pad, JS_EVENT_BUTTON | JS_EVENT_INIT, button, 0);
    return written;
}

bool move_axis(const StandInPad &pad, int axis, int value) {
    return send_event(pad, JS_EVENT_AXIS, axis, value);
}

bool set_button(const StandInPad &pad, int button, bool down) {
    return send_event(pad, JS_EVENT_BUTTON, button, down ? 1 : 0);
}

void press_button(const StandInPad &pad, int button, int held_ms, int settle_ms) {
    set_button(pad, button, true);
    pause_ms(held_ms);
    set_button(pad, button, false);
    pause_ms(settle_ms);
}

// Ends at 0 whatever the axis's rest position: a trigger resting at -32767 is left halfway.
void push_axis(const StandInPad &pad, int axis, int value, int held_ms, int settle_ms) {
    move_axis(pad, axis, value);
    pause_ms(held_ms);
    move_axis(pad, axis, 0);
    pause_ms(settle_ms);
}

bool wait_until_read(const StandInPad &pad, int within_ms, int64_t *took_ms) {
    int64_t start = now_ms();
    for (;; pause_ms(20)) {
        int unread = 0;
        if (pad.fd < 0 || ioctl(pad.fd, FIONREAD, &unread) != 0) return false;
        // Set before either outcome is decided, so a timeout reports its duration too; a
        // pulled-out pad leaves it untouched.
        if (took_ms) *took_ms = now_ms() - start;
        if (unread == 0) return true;
        if (now_ms() - start > within_ms) return false;
    }
}

// Closing the last writing end lets the reader run into end of file, which the preloaded read()
// turns into ENODEV.
void pull_out(StandInPad *pad) {
    if (pad->fd >= 0) close(pad->fd);
    pad->fd = -1;
    unlink(pad->path.c_str());
}

// Pads with 8 axes and 11 buttons at /t/a, then 2 and 4 at /t/b, give "8,11,/t/a;2,4,/t/b", so a
// path must not contain ';'. With no pads the list is empty and the program finds no joystick.
std::vector<std::string> stand_in_environment(const std::vector<StandInPad> &pads) {
    std::string list;
    for (const StandInPad &pad : pads) {
        if (!list.empty()) list += ";";
        list += std::to_string(pad.axes) + "," + std::to_string(pad.buttons) + "," + pad.path;
    }
    return {"LD_PRELOAD=" STACKSWAP_PAD_STAND_IN, "STACKSWAP_STAND_IN_PADS=" + list};
}
