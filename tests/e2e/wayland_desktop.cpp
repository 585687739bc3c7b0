#include "wayland_desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "harness/routes.h"

namespace {

// The id sway runs under: it will not run as root.
const passwd *nobody() { return getpwnam("nobody"); }

bool on_path(const std::string &program) {
    return run_command({"sh", "-c", "command -v " + program}, "", 5000) == 0;
}

// The first name in folder that starts with prefix and does not end with suffix_not (when one
// is given).
std::string entry_starting(const std::string &folder, const std::string &prefix,
                           const std::string &suffix_not) {
    std::string found;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            bool ends =
                !suffix_not.empty() && name.size() >= suffix_not.size() &&
                name.compare(name.size() - suffix_not.size(), suffix_not.size(), suffix_not) == 0;
            if (name.rfind(prefix, 0) == 0 && !ends) {
                found = name;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

// The first line of a file, "" when it has none.
std::string first_line(const std::string &path) {
    std::vector<std::string> lines = lines_of(read_file(path));
    return lines.empty() ? "" : lines[0];
}

// A PPM picture (P6, 8 bits a channel) as grim and mutter_remote.py write it.
bool read_ppm(const std::string &path, Image *image) {
    std::string data = read_file(path);
    int width = 0, height = 0, top = 0, used = 0;
    if (sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &top, &used) != 3 || top != 255)
        return false;
    size_t size = size_t(width) * height * 3, start = size_t(used) + 1;
    if (width <= 0 || height <= 0 || data.size() < start + size) return false;
    image->width = width;
    image->height = height;
    image->rgb.assign(data.begin() + long(start), data.begin() + long(start + size));
    return true;
}

// One line from fd within timeout_ms, without its line end; false when none came.
bool read_line(int fd, std::string *line, int timeout_ms) {
    line->clear();
    for (int64_t until = now_ms() + timeout_ms;;) {
        pollfd ready = {fd, POLLIN, 0};
        int left = int(until - now_ms());
        if (left <= 0 || poll(&ready, 1, left) <= 0) return false;
        char c;
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        *line += c;
    }
}

// One command to a helper and its answer within 30 s; a failure says why on standard error. A
// helper that did not answer is not asked again: a late answer would be taken for the next one's.
bool ask(Helper &helper, const std::string &command) {
    std::string line = command + "\n";
    if (helper.commands < 0 ||
        write(helper.commands, line.data(), line.size()) != ssize_t(line.size()))
        return false;
    std::string reply;
    if (!read_line(helper.replies, &reply, 30000)) {
        fprintf(stderr, "no answer to \"%s\" within 30 s: %s\n", command.c_str(),
                read_file(helper.process.stderr_path).c_str());
        close(helper.commands);
        helper.commands = -1;
        return false;
    }
    if (reply != "ok") fprintf(stderr, "\"%s\": %s\n", command.c_str(), reply.c_str());
    return reply == "ok";
}

// argv run with the desktop's environment added.
std::vector<std::string> in_desktop(const WaylandDesktop &desktop,
                                    const std::vector<std::string> &argv) {
    std::vector<std::string> all = {"env"};
    for (const std::string &e : wayland_environment(desktop))
        all.push_back(e);
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

// The text of the first "key": "..." at or after from in sway's JSON, "" when none.
std::string string_after(const std::string &json, size_t from, const std::string &key) {
    size_t at = json.find("\"" + key + "\": \"", from);
    if (at == std::string::npos) return "";
    at += key.size() + 5;
    return json.substr(at, json.find('"', at) - at);
}

// A folder in /tmp for the sockets: a socket's path must fit in 108 bytes.
bool make_runtime(WaylandDesktop *desktop, std::string *why) {
    char runtime[] = "/tmp/stackswap-wayland-XXXXXX";
    if (!mkdtemp(runtime)) {
        *why = "cannot make a runtime folder";
        return false;
    }
    desktop->runtime = runtime;
    return true;
}

bool start_sway(WaylandDesktop *desktop, int width, int height, std::string *why) {
    const passwd *user = nobody();
    if (chown(desktop->runtime.c_str(), user->pw_uid, user->pw_gid) != 0 ||
        chmod(desktop->runtime.c_str(), 0700) != 0) {
        *why = "cannot give the runtime folder to nobody";
        return false;
    }
    // Xwayland lets in only its own user; the game runs as root. Its display is written down
    // once that is done.
    std::string x_file = desktop->runtime + "/x-display";
    // Beside the sockets: nobody may not reach the test's own folder (a checkout in /root).
    std::string config = desktop->runtime + "/config";
    write_file(config, "output HEADLESS-1 resolution " + std::to_string(width) + "x" +
                           std::to_string(height) + " position 0 0\n" +
                           "xwayland enable\n"
                           "exec sh -c 'xhost +si:localuser:root && echo \"$DISPLAY\" > " +
                           x_file + "'\n");
    std::string uid = std::to_string(user->pw_uid), gid = std::to_string(user->pw_gid);
    if (!run_program(&desktop->server,
                     {"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups", "--", "sway",
                      "-c", config},
                     desktop->folder + "/server", "",
                     {"HOME=" + desktop->runtime, "XDG_RUNTIME_DIR=" + desktop->runtime,
                      "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                      "WAYLAND_DISPLAY="})) {
        *why = "sway did not start";
        return false;
    }
    for (int64_t until = now_ms() + 30000; now_ms() < until; pause_ms(100)) {
        desktop->display = first_line(x_file);
        if (!desktop->display.empty() || wait_exit(&desktop->server, 0)) break;
    }
    desktop->wayland = entry_starting(desktop->runtime, "wayland-", ".lock");
    std::string ipc = entry_starting(desktop->runtime, "sway-ipc.", "");
    desktop->ipc = ipc.empty() ? "" : desktop->runtime + "/" + ipc;
    if (desktop->display.empty() || desktop->wayland.empty() || desktop->ipc.empty()) {
        *why = "sway and its Xwayland did not come up within 30 s: " +
               read_file(desktop->server.stderr_path);
        return false;
    }
    return true;
}

// The command that starts a D-Bus session for the desktop: the system's session bus, listening
// in the runtime folder rather than in /tmp, where the socket of a daemon killed with its
// desktop would be left behind at every run.
std::vector<std::string> bus_session(const WaylandDesktop &desktop) {
    std::string text = R"(<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=RUNTIME</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    text.replace(text.find("RUNTIME"), strlen("RUNTIME"), desktop.runtime);
    std::string config = desktop.runtime + "/bus.conf";
    write_file(config, text);
    return {"dbus-run-session", "--config-file=" + config, "--"};
}

// mutter with its D-Bus session, PipeWire and its session manager (for the screen cast).
bool start_mutter(WaylandDesktop *desktop, int width, int height, std::string *why) {
    std::string bus_file = desktop->runtime + "/bus";
    desktop->wayland = "wayland-stackswap";
    // mutter connects to PipeWire as it starts, and has no screen cast when it found none: it
    // starts once PipeWire's socket is there (30 s at most).
    std::string script =
        "echo \"$DBUS_SESSION_BUS_ADDRESS\" > " + bus_file +
        "; pipewire & for i in $(seq 300); do [ -S \"$XDG_RUNTIME_DIR/pipewire-0\" ] "
        "&& break; sleep 0.1; done; wireplumber & exec mutter --headless --wayland "
        "--virtual-monitor " +
        std::to_string(width) + "x" + std::to_string(height) +
        " --wayland-display=" + desktop->wayland;
    std::vector<std::string> command = bus_session(*desktop);
    command.insert(command.end(), {"sh", "-c", script});
    if (!run_program(&desktop->server, command, desktop->folder + "/server", "",
                     {"HOME=" + desktop->runtime, "XDG_RUNTIME_DIR=" + desktop->runtime,
                      "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="})) {
        *why = "mutter did not start";
        return false;
    }
    // "Using public X11 display :N, ..." once its Xwayland is ready.
    std::string auth;
    for (int64_t until = now_ms() + 30000; now_ms() < until; pause_ms(100)) {
        std::string log = read_file(desktop->server.stderr_path);
        size_t at = log.find("Using public X11 display ");
        std::string name = entry_starting(desktop->runtime, ".mutter-Xwaylandauth.", "");
        if (at != std::string::npos && !name.empty()) {
            at += strlen("Using public X11 display ");
            desktop->display = log.substr(at, log.find(',', at) - at);
            auth = desktop->runtime + "/" + name;
            break;
        }
        if (wait_exit(&desktop->server, 0)) break;
    }
    desktop->bus = first_line(bus_file);
    if (desktop->display.empty() || desktop->bus.empty()) {
        *why = "mutter and its Xwayland did not come up within 30 s: " +
               read_file(desktop->server.stderr_path);
        return false;
    }
    // Every X program of the tests (the game among them) let in without mutter's cookie.
    if (run_command({"env", "XAUTHORITY=" + auth, "xhost", "+si:localuser:root"}, desktop->display,
                    10000) != 0) {
        *why = "xhost could not let the tests in to mutter's Xwayland";
        return false;
    }
    return true;
}

// KWin with its D-Bus session, its Xwayland, fake input and screenshots open to the tests.
bool start_kwin(WaylandDesktop *desktop, int width, int height, std::string *why) {
    // A copy without the file capability Debian gives the program: where the tests run in a
    // container that cannot grant it, running the original fails.
    std::string kwin = desktop->runtime + "/kwin_wayland";
    if (!copy_file("/usr/bin/kwin_wayland", kwin) || chmod(kwin.c_str(), 0755) != 0) {
        *why = "cannot copy kwin_wayland";
        return false;
    }
    // KWin runs this once its Xwayland is up, with DISPLAY and the session set.
    std::string told = desktop->runtime + "/told", started = desktop->runtime + "/started.sh";
    write_file(started, "#!/bin/sh\nxhost +si:localuser:root >/dev/null && echo \"$DISPLAY\n"
                        "$DBUS_SESSION_BUS_ADDRESS\" > " +
                            told + "\nexec sleep 100000\n");
    chmod(started.c_str(), 0755);
    desktop->wayland = "wayland-stackswap";
    std::vector<std::string> command = bus_session(*desktop);
    command.insert(command.end(),
                   {kwin, "--virtual", "--xwayland", "--width", std::to_string(width), "--height",
                    std::to_string(height), "--socket", desktop->wayland, started});
    if (!run_program(
            &desktop->server, command, desktop->folder + "/server", "",
            {"HOME=" + desktop->runtime, "XDG_RUNTIME_DIR=" + desktop->runtime,
             "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1",
             "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1"})) {
        *why = "KWin did not start";
        return false;
    }
    for (int64_t until = now_ms() + 30000; now_ms() < until; pause_ms(100)) {
        std::vector<std::string> lines = lines_of(read_file(told));
        if (lines.size() == 2) {
            desktop->display = lines[0];
            desktop->bus = lines[1];
            break;
        }
        if (wait_exit(&desktop->server, 0)) break;
    }
    if (desktop->display.empty()) {
        *why = "KWin and its Xwayland did not come up within 30 s: " +
               read_file(desktop->server.stderr_path);
        return false;
    }
    return true;
}

// A helper reading commands on one named pipe and answering on another, started with the
// desktop's environment; ready once it says so.
bool start_helper(const WaylandDesktop &desktop, Helper *helper, const std::string &name,
                  const std::vector<std::string> &program, std::string *why) {
    std::string commands = desktop.folder + "/" + name + "-in";
    std::string replies = desktop.folder + "/" + name + "-out";
    if (mkfifo(commands.c_str(), 0600) != 0 || mkfifo(replies.c_str(), 0600) != 0) {
        *why = "cannot make the pipes of " + program[0];
        return false;
    }
    // Opened both ways, so that neither open waits for the other end.
    helper->commands = open(commands.c_str(), O_RDWR | O_CLOEXEC);
    helper->replies = open(replies.c_str(), O_RDWR | O_CLOEXEC);
    std::vector<std::string> argv = program;
    argv.push_back(commands);
    argv.push_back(replies);
    make_folders(desktop.folder + "/" + name);
    if (!run_program(&helper->process, argv, desktop.folder + "/" + name, "",
                     wayland_environment(desktop))) {
        *why = program[0] + " did not start";
        return false;
    }
    std::string ready;
    if (!read_line(helper->replies, &ready, 30000) || ready != "ready") {
        *why = program[0] + " was not ready within 30 s: " + read_file(helper->process.stderr_path);
        return false;
    }
    return true;
}

void close_helper(Helper *helper) {
    if (helper->commands >= 0) close(helper->commands);
    if (helper->replies >= 0) close(helper->replies);
    helper->commands = helper->replies = -1;
}

} // namespace

std::string desktop_unavailable(Compositor compositor) {
    if (geteuid() != 0) return "the tests are not running as root";
    std::vector<const char *> programs = {"Xwayland", "xhost", "xprop"};
    if (compositor == SWAY) {
        if (!nobody()) return "there is no user \"nobody\" on this machine";
        for (const char *p : {"sway", "swaymsg", "grim", "setpriv"})
            programs.push_back(p);
        if (!file_exists(STACKSWAP_WAYLAND_KEYS)) return "the virtual keyboard client is not built";
    } else if (compositor == MUTTER) {
        for (const char *p : {"mutter", "dbus-run-session", "pipewire", "wireplumber"})
            programs.push_back(p);
        if (run_command({"/usr/bin/python3", "-c",
                         "import gi; gi.require_version('Gst', '1.0'); from gi.repository import "
                         "Gst; Gst.init(None); assert Gst.ElementFactory.find('pipewiresrc')"},
                        "", 30000) != 0)
            return "Python's GObject bindings, GStreamer or its PipeWire source are missing";
    } else {
        for (const char *p : {"kwin_wayland", "dbus-run-session"})
            programs.push_back(p);
        if (!file_exists(STACKSWAP_WAYLAND_KEYS)) return "the virtual keyboard client is not built";
        if (run_command({"/usr/bin/python3", "-c", "from gi.repository import Gio"}, "", 30000) !=
            0)
            return "Python's GObject bindings are missing";
    }
    for (const char *program : programs)
        if (!on_path(program)) return std::string(program) + " is not installed";
    return "";
}

std::vector<std::string> wayland_environment(const WaylandDesktop &desktop) {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + desktop.runtime,
                                    "WAYLAND_DISPLAY=" + desktop.wayland};
    if (!desktop.bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + desktop.bus);
    return env;
}

bool start_desktop(WaylandDesktop *desktop, Compositor compositor, int width, int height,
                   std::string *why) {
    desktop->compositor = compositor;
    const char *names[] = {"sway", "mutter", "kwin"};
    desktop->folder = fresh_folder(names[compositor]);
    make_folders(desktop->folder + "/server");
    if (!make_runtime(desktop, why)) return false;
    bool up = compositor == SWAY     ? start_sway(desktop, width, height, why)
              : compositor == MUTTER ? start_mutter(desktop, width, height, why)
                                     : start_kwin(desktop, width, height, why);
    if (!up) return false;
    if (compositor == MUTTER) {
        if (!start_helper(*desktop, &desktop->input, "input",
                          {"/usr/bin/python3", STACKSWAP_MUTTER_REMOTE}, why))
            return false;
    } else if (!start_helper(*desktop, &desktop->input, "input", {STACKSWAP_WAYLAND_KEYS}, why)) {
        return false;
    }
    if (compositor == KWIN && !start_helper(*desktop, &desktop->screen, "screen",
                                            {"/usr/bin/python3", STACKSWAP_KWIN_SCREEN}, why))
        return false;
    std::string shots = desktop->folder + "/shot.ppm";
    WaylandDesktop *d = desktop;
    auto grab = [d, shots](Image *image) {
        bool taken = d->compositor == SWAY
                         ? run_command(in_desktop(*d, {"grim", "-t", "ppm", shots}), "", 10000) == 0
                         : ask(d->compositor == MUTTER ? d->input : d->screen, "shot " + shots);
        return taken && read_ppm(shots, image);
    };
    auto key = [d](const std::string &name, bool down) {
        return ask(d->input, std::string(down ? "down " : "up ") + (name == " " ? "space" : name));
    };
    route_display(desktop->display, {grab, key});
    // The first key of a new keyboard brings its keymap to Xwayland, and an X program reads a
    // key that comes with a new keymap by the old one: that one is a Shift, before any program.
    if (!key("Shift_L", true) || !key("Shift_L", false)) {
        *why = "the desktop takes no keys: " + read_file(desktop->input.process.stderr_path);
        return false;
    }
    // A key's release that comes late under load leaves Xwayland repeating the key meanwhile (a
    // BackSpace once ate a whole name): a test's key is one press, never held to repeat.
    if (run_command({"xset", "r", "off"}, desktop->display, 10000) != 0) {
        *why = "xset could not turn key repeat off";
        return false;
    }
    // The first picture of mutter's screen cast comes once it runs: wait for it here, not in
    // a test's first deadline.
    Image first;
    for (int64_t until = now_ms() + 30000; !grab(&first) && now_ms() < until;)
        pause_ms(500);
    if (first.width == 0) {
        *why =
            "no picture of the screen within 30 s: " +
            read_file((compositor == KWIN ? desktop->screen : desktop->input).process.stderr_path);
        return false;
    }
    return true;
}

void stop_desktop(WaylandDesktop *desktop) {
    unroute_display(desktop->display);
    if (!desktop->runtime.empty()) run_command({"rm", "-rf", desktop->runtime}, "", 10000);
    close_helper(&desktop->input);
    close_helper(&desktop->screen);
}

std::string keyboard_holder(const WaylandDesktop &desktop) {
    if (desktop.compositor == SWAY) {
        std::string tree;
        run_command(in_desktop(desktop, {"swaymsg", "-s", desktop.ipc, "-t", "get_tree"}), "",
                    10000, &tree);
        size_t at = tree.find("\"focused\": true");
        return at == std::string::npos ? "" : string_after(tree, at, "name");
    }
    std::string active, name;
    run_command({"xprop", "-root", "_NET_ACTIVE_WINDOW"}, desktop.display, 10000, &active);
    size_t at = active.find("# ");
    unsigned long window = at == std::string::npos ? 0 : strtoul(active.c_str() + at + 2, 0, 16);
    if (window == 0) return "";
    run_command({"xprop", "-id", std::to_string(window), "WM_NAME"}, desktop.display, 10000, &name);
    at = name.find("= \"");
    return at == std::string::npos ? "" : name.substr(at + 3, name.rfind('"') - at - 3);
}

bool wait_for_keyboard(const WaylandDesktop &desktop, const std::string &title) {
    for (int64_t until = now_ms() + 30000; now_ms() < until; pause_ms(200))
        if (keyboard_holder(desktop) == title) return true;
    return false;
}
