#include "wayland_desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "harness/routes.h"

// The Python helpers run with -B, so that they leave no byte code in the checkout.
const Desktop SWAY = {
    "sway",
    {"sway", "swaymsg", "grim", "setpriv"},
    {{{"id", "nobody"}, "there is no user \"nobody\" on this machine"}},
    {STACKSWAP_WAYLAND_KEYS},
    {},
    {"grim", "-t", "ppm"},
    SWAY_TREE,
};

const Desktop MUTTER = {
    "mutter",
    {"mutter", "dbus-run-session", "pipewire", "wireplumber"},
    {{{"/usr/bin/python3", "-c",
       "import gi; gi.require_version('Gst', '1.0'); from gi.repository import Gst; "
       "Gst.init(None); assert Gst.ElementFactory.find('pipewiresrc')"},
      "Python's GObject bindings, GStreamer or its PipeWire source are missing"}},
    {"/usr/bin/python3", "-B", STACKSWAP_MUTTER_REMOTE},
    {},
    {},
    X_ACTIVE_WINDOW,
};

const Desktop KWIN = {
    "kwin",
    {"kwin_wayland", "dbus-run-session"},
    {{{"/usr/bin/python3", "-c", "from gi.repository import Gio"},
      "Python's GObject bindings are missing"}},
    {STACKSWAP_WAYLAND_KEYS},
    {"/usr/bin/python3", "-B", STACKSWAP_KWIN_SCREEN},
    {},
    X_ACTIVE_WINDOW,
};

namespace {

bool on_path(const std::string &program) {
    return run_command({"sh", "-c", "command -v " + program}, "", 5000) == 0;
}

// A PPM picture (P6, 8 bits a channel) as grim and the helpers write it.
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

// One command to a helper and its answer within the deadline; a failure says why on standard
// error. A helper that did not answer is not asked again: a late answer would be taken for the
// next one's.
bool ask(Helper &helper, const std::string &command) {
    std::string line = command + "\n";
    if (helper.commands < 0 ||
        write(helper.commands, line.data(), line.size()) != ssize_t(line.size()))
        return false;
    std::string reply;
    if (!read_line(helper.replies, &reply, START_DEADLINE_MS)) {
        fprintf(stderr, "no answer to \"%s\" within %d s: %s\n", command.c_str(),
                START_DEADLINE_MS / 1000, read_file(helper.process.stderr_path).c_str());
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

// A compositor ends with SIGKILL, which leaves the lock file and socket of each X display it made
// in /tmp (mutter makes two); wlroots skips such a display number, and once 0 to 32 are all taken
// sway cannot start Xwayland at all. So each lock whose process has gone goes, with its socket,
// as an X server does with a lock it finds stale. The lock is read again just before, so that one
// another server has just taken over is left.
void remove_stale_displays() {
    DIR *tmp = opendir("/tmp");
    if (!tmp) return;
    auto pid_in = [](const std::string &lock) {
        return strtol(read_file(lock).c_str(), nullptr, 10);
    };
    while (dirent *entry = readdir(tmp)) {
        int number = -1;
        char end = 0;
        if (sscanf(entry->d_name, ".X%d-loc%c", &number, &end) != 2 || end != 'k') continue;
        std::string lock = std::string("/tmp/") + entry->d_name;
        long pid = pid_in(lock);
        if (pid <= 0 || kill(pid_t(pid), 0) == 0 || errno != ESRCH || pid_in(lock) != pid) continue;
        unlink(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
        unlink(lock.c_str());
    }
    closedir(tmp);
    // A socket left without its lock: one that refuses a connection has no server (one too busy
    // to take it at once says so otherwise).
    DIR *sockets = opendir("/tmp/.X11-unix");
    if (!sockets) return;
    while (dirent *entry = readdir(sockets)) {
        int number = -1;
        if (sscanf(entry->d_name, "X%d", &number) != 1) continue;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::string path = std::string("/tmp/.X11-unix/") + entry->d_name;
        if (path.size() >= sizeof address.sun_path) continue;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 &&
            errno == ECONNREFUSED)
            unlink(address.sun_path);
        close(fd);
    }
    closedir(sockets);
}

// The desktop's script with a folder in /tmp for the sockets (a socket's path must fit in 108
// bytes), until its started.sh says where the desktop is.
bool start_compositor(WaylandDesktop &desktop, const std::vector<std::string> &size,
                      std::string *why) {
    remove_stale_displays();
    char runtime[] = "/tmp/stackswap-wayland-XXXXXX";
    if (!mkdtemp(runtime)) {
        *why = "cannot make a runtime folder";
        return false;
    }
    desktop.runtime = runtime;
    const std::string &name = desktop.kind->name;
    std::vector<std::string> script = {std::string(STACKSWAP_DESKTOPS) + "/" + name + ".sh"};
    script.insert(script.end(), size.begin(), size.end());
    if (!run_program(&desktop.server, script, desktop.folder + "/server", "",
                     {"HOME=" + desktop.runtime, "XDG_RUNTIME_DIR=" + desktop.runtime,
                      "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="})) {
        *why = name + " did not start";
        return false;
    }
    for (int64_t until = now_ms() + START_DEADLINE_MS; now_ms() < until; pause_ms(100)) {
        std::vector<std::string> told = lines_of(read_file(desktop.runtime + "/desktop"));
        if (told.size() == 4) {
            desktop.display = told[0];
            desktop.wayland = told[1];
            desktop.bus = told[2];
            desktop.ipc = told[3];
            return true;
        }
        if (wait_exit(&desktop.server, 0)) break;
    }
    *why = name + " and its Xwayland did not come up within " +
           std::to_string(START_DEADLINE_MS / 1000) +
           " s: " + read_file(desktop.server.stderr_path);
    return false;
}

// A helper reading commands on one named pipe and answering on another, started with the
// desktop's environment; ready once it says so.
bool start_helper(const WaylandDesktop &desktop, Helper *helper, const std::string &name,
                  const std::vector<std::string> &program, std::string *why) {
    std::string commands = desktop.folder + "/" + name + "-in";
    std::string replies = desktop.folder + "/" + name + "-out";
    if (mkfifo(commands.c_str(), 0600) != 0 || mkfifo(replies.c_str(), 0600) != 0) {
        *why = "cannot make the pipes of " + program.back();
        return false;
    }
    // Opened both ways, so that neither open waits for the other end.
    helper->commands = open(commands.c_str(), O_RDWR | O_CLOEXEC);
    helper->replies = open(replies.c_str(), O_RDWR | O_CLOEXEC);
    std::vector<std::string> argv = program;
    argv.push_back(commands);
    argv.push_back(replies);
    make_folders(desktop.folder + "/" + name);
    std::vector<std::string> env = wayland_environment(desktop);
    if (!desktop.area.empty()) env.push_back("STACKSWAP_SCREEN_AREA=" + desktop.area);
    if (!run_program(&helper->process, argv, desktop.folder + "/" + name, "", env)) {
        *why = program.back() + " did not start";
        return false;
    }
    std::string ready;
    if (!read_line(helper->replies, &ready, START_DEADLINE_MS) || ready != "ready") {
        *why = program.back() + " was not ready within " +
               std::to_string(START_DEADLINE_MS / 1000) +
               " s: " + read_file(helper->process.stderr_path);
        return false;
    }
    return true;
}

void close_helper(Helper *helper) {
    if (helper->commands >= 0) close(helper->commands);
    if (helper->replies >= 0) close(helper->replies);
    helper->commands = helper->replies = -1;
}

// The helper that takes the pictures, null when a command does.
Helper *picture_helper(WaylandDesktop &desktop) {
    if (!desktop.kind->picture_command.empty()) return nullptr;
    return desktop.kind->pictures.empty() ? &desktop.keys : &desktop.pictures;
}

bool take_picture(WaylandDesktop &desktop, const std::string &path) {
    if (Helper *helper = picture_helper(desktop)) return ask(*helper, "shot " + path);
    std::vector<std::string> command = desktop.kind->picture_command;
    command.push_back(path);
    return run_command(in_desktop(desktop, command), "", 10000) == 0;
}

} // namespace

// What the desktop's script takes after its name: the first monitor's size, and the second's
// size and place.
static bool start_desktop(WaylandDesktop &desktop, const Desktop &kind,
                          const std::vector<std::string> &size, std::string *why);

std::string desktop_unavailable(const Desktop &kind) {
    if (geteuid() != 0) return "the tests are not running as root";
    std::vector<std::string> programs = {"Xwayland", "xhost", "xprop"};
    programs.insert(programs.end(), kind.programs.begin(), kind.programs.end());
    for (const std::string &program : programs)
        if (!on_path(program)) return program + " is not installed";
    for (const std::vector<std::string> *helper : {&kind.keys, &kind.pictures})
        for (const std::string &part : *helper)
            if (part[0] == '/' && !file_exists(part)) return part + " is not built";
    for (const Requirement &check : kind.checks)
        if (run_command(check.command, "", START_DEADLINE_MS) != 0) return check.missing;
    return "";
}

std::vector<std::string> wayland_environment(const WaylandDesktop &desktop) {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + desktop.runtime,
                                    "WAYLAND_DISPLAY=" + desktop.wayland};
    if (!desktop.bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + desktop.bus);
    return env;
}

bool start_desktop(WaylandDesktop &desktop, const Desktop &kind, int width, int height,
                   std::string *why) {
    return start_desktop(desktop, kind, {std::to_string(width), std::to_string(height)}, why);
}

bool start_desktop(WaylandDesktop &desktop, const Desktop &kind, int width, int height,
                   int second_width, int second_height, int second_x, int second_y,
                   std::string *why) {
    return start_desktop(desktop, kind,
                         {std::to_string(width), std::to_string(height),
                          std::to_string(second_width), std::to_string(second_height),
                          std::to_string(second_x), std::to_string(second_y)},
                         why);
}

static bool start_desktop(WaylandDesktop &desktop, const Desktop &kind,
                          const std::vector<std::string> &size, std::string *why) {
    desktop.kind = &kind;
    desktop.folder = fresh_folder(kind.name);
    make_folders(desktop.folder + "/server");
    if (size.size() == 6) {
        // Both monitors in one picture: to the right and below of the first as far as each goes.
        int width = std::max(std::stoi(size[0]), std::stoi(size[4]) + std::stoi(size[2]));
        int height = std::max(std::stoi(size[1]), std::stoi(size[5]) + std::stoi(size[3]));
        desktop.area = "0 0 " + std::to_string(width) + " " + std::to_string(height);
    }
    if (!start_compositor(desktop, size, why) ||
        !start_helper(desktop, &desktop.keys, "keys", kind.keys, why) ||
        (!kind.pictures.empty() &&
         !start_helper(desktop, &desktop.pictures, "pictures", kind.pictures, why)))
        return false;
    std::string shots = desktop.folder + "/shot.ppm";
    WaylandDesktop *d = &desktop;
    auto grab = [d, shots](Image *image) {
        return take_picture(*d, shots) && read_ppm(shots, image);
    };
    auto key = [d](const std::string &name, bool down) {
        return ask(d->keys, std::string(down ? "down " : "up ") + (name == " " ? "space" : name));
    };
    route_display(desktop.display, {grab, key});
    // The first key of a new keyboard brings its keymap to Xwayland, and an X program reads a
    // key that comes with a new keymap by the old one: that one is a Shift, before any program.
    if (!key("Shift_L", true) || !key("Shift_L", false)) {
        *why = "the desktop takes no keys: " + read_file(desktop.keys.process.stderr_path);
        return false;
    }
    // A key's release that comes late under load leaves Xwayland repeating the key meanwhile (a
    // BackSpace once ate a whole name): a test's key is one press, never held to repeat.
    if (run_command({"xset", "r", "off"}, desktop.display, 10000) != 0) {
        *why = "xset could not turn key repeat off";
        return false;
    }
    // The first picture of mutter's screen cast comes once it runs: wait for it here, not in
    // a test's first deadline.
    Image first;
    for (int64_t until = now_ms() + START_DEADLINE_MS; !grab(&first) && now_ms() < until;)
        pause_ms(500);
    if (first.width == 0) {
        Helper *helper = picture_helper(desktop);
        *why = "no picture of the screen within " + std::to_string(START_DEADLINE_MS / 1000) +
               " s: " + (helper ? read_file(helper->process.stderr_path) : "");
        return false;
    }
    return true;
}

void stop_desktop(WaylandDesktop &desktop) {
    unroute_display(desktop.display);
    if (!desktop.runtime.empty()) run_command({"rm", "-rf", desktop.runtime}, "", 10000);
    remove_stale_displays();
    close_helper(&desktop.keys);
    close_helper(&desktop.pictures);
}

int swaymsg(const WaylandDesktop &desktop, const std::vector<std::string> &arguments,
            std::string *out) {
    std::vector<std::string> command = {"swaymsg", "-s", desktop.ipc};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_command(in_desktop(desktop, command), "", 10000, out);
}

std::string keyboard_holder(const WaylandDesktop &desktop) {
    if (desktop.kind->focus == SWAY_TREE) {
        std::string tree;
        swaymsg(desktop, {"-t", "get_tree"}, &tree);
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
    for (int64_t until = now_ms() + START_DEADLINE_MS; now_ms() < until; pause_ms(200))
        if (keyboard_holder(desktop) == title) return true;
    return false;
}
