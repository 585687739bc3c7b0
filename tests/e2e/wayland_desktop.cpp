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

// The first name in folder that starts with prefix and does not end with suffix_not.
std::string entry_starting(const std::string &folder, const std::string &prefix,
                           const std::string &suffix_not) {
    std::string found;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            bool ends =
                name.size() >= suffix_not.size() &&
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

// A PPM picture (P6, 8 bits a channel) as grim writes it.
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

// A key through the virtual keyboard; a failure says why on standard error.
bool send_through(const WaylandDesktop &desktop, const std::string &key, bool down) {
    std::string command = std::string(down ? "down " : "up ") + (key == " " ? "space" : key) + "\n";
    if (write(desktop.commands, command.data(), command.size()) != ssize_t(command.size()))
        return false;
    std::string reply;
    if (!read_line(desktop.replies, &reply, 10000)) {
        fprintf(stderr, "the virtual keyboard did not answer: %s\n",
                read_file(desktop.keys.stderr_path).c_str());
        return false;
    }
    if (reply != "ok") fprintf(stderr, "the virtual keyboard: %s\n", reply.c_str());
    return reply == "ok";
}

std::string sway_tree(const WaylandDesktop &desktop) {
    std::string tree;
    std::vector<std::string> argv = {"env"};
    for (const std::string &e : wayland_environment(desktop))
        argv.push_back(e);
    for (const char *a : {"swaymsg", "-s", desktop.ipc.c_str(), "-t", "get_tree"})
        argv.push_back(a);
    run_command(argv, "", 10000, &tree);
    return tree;
}

// The text of the first "key": "..." at or after from in sway's JSON, "" when none.
std::string string_after(const std::string &json, size_t from, const std::string &key) {
    size_t at = json.find("\"" + key + "\": \"", from);
    if (at == std::string::npos) return "";
    at += key.size() + 5;
    return json.substr(at, json.find('"', at) - at);
}

} // namespace

std::string sway_unavailable() {
    if (geteuid() != 0) return "the tests are not running as root, so they cannot switch user";
    if (!nobody()) return "there is no user \"nobody\" on this machine";
    for (const char *program : {"sway", "swaymsg", "Xwayland", "grim", "xhost", "setpriv"})
        if (!on_path(program)) return std::string(program) + " is not installed";
    if (!file_exists(STACKSWAP_WAYLAND_KEYS)) return "the virtual keyboard client is not built";
    return "";
}

std::vector<std::string> wayland_environment(const WaylandDesktop &desktop) {
    return {"XDG_RUNTIME_DIR=" + desktop.runtime, "WAYLAND_DISPLAY=" + desktop.wayland};
}

bool start_sway(WaylandDesktop *desktop, int width, int height, std::string *why) {
    desktop->folder = fresh_folder("sway");
    // Short, under /tmp: a socket's path must fit in 108 bytes.
    char runtime[] = "/tmp/stackswap-wayland-XXXXXX";
    if (!mkdtemp(runtime)) {
        *why = "cannot make a runtime folder";
        return false;
    }
    desktop->runtime = runtime;
    const passwd *user = nobody();
    if (chown(desktop->runtime.c_str(), user->pw_uid, user->pw_gid) != 0 ||
        chmod(desktop->runtime.c_str(), 0700) != 0) {
        *why = "cannot give the runtime folder to nobody";
        return false;
    }
    // Xwayland lets in only its own user; the game runs as root. Its display is written down
    // once that is done.
    std::string x_file = desktop->runtime + "/x-display";
    std::string config = desktop->folder + "/config";
    write_file(config, "output HEADLESS-1 resolution " + std::to_string(width) + "x" +
                           std::to_string(height) + " position 0 0\n" +
                           "xwayland enable\n"
                           "exec sh -c 'xhost +si:localuser:root && echo \"$DISPLAY\" > " +
                           x_file + "'\n");
    make_folders(desktop->folder + "/home");
    make_folders(desktop->folder + "/keys");
    std::string uid = std::to_string(user->pw_uid), gid = std::to_string(user->pw_gid);
    if (!run_program(&desktop->compositor,
                     {"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups", "--", "sway",
                      "-c", config},
                     desktop->folder + "/home", "",
                     {"HOME=" + desktop->runtime, "XDG_RUNTIME_DIR=" + desktop->runtime,
                      "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                      "WAYLAND_DISPLAY="})) {
        *why = "sway did not start";
        return false;
    }
    for (int64_t until = now_ms() + 30000; now_ms() < until; pause_ms(100)) {
        desktop->display =
            lines_of(read_file(x_file)).empty() ? "" : lines_of(read_file(x_file))[0];
        if (!desktop->display.empty() || wait_exit(&desktop->compositor, 0)) break;
    }
    desktop->wayland = entry_starting(desktop->runtime, "wayland-", ".lock");
    std::string ipc = entry_starting(desktop->runtime, "sway-ipc.", "x");
    desktop->ipc = ipc.empty() ? "" : desktop->runtime + "/" + ipc;
    if (desktop->display.empty() || desktop->wayland.empty() || desktop->ipc.empty()) {
        *why = "sway and its Xwayland did not come up within 30 s: " +
               read_file(desktop->compositor.stderr_path);
        return false;
    }

    std::string commands = desktop->folder + "/keys-in", replies = desktop->folder + "/keys-out";
    if (mkfifo(commands.c_str(), 0600) != 0 || mkfifo(replies.c_str(), 0600) != 0) {
        *why = "cannot make the virtual keyboard's pipes";
        return false;
    }
    // Opened for both ways, so neither open waits for the other end.
    desktop->commands = open(commands.c_str(), O_RDWR | O_CLOEXEC);
    desktop->replies = open(replies.c_str(), O_RDWR | O_CLOEXEC);
    if (!run_program(&desktop->keys, {STACKSWAP_WAYLAND_KEYS, commands, replies},
                     desktop->folder + "/keys", "", wayland_environment(*desktop))) {
        *why = "the virtual keyboard did not start";
        return false;
    }
    std::string shots = desktop->folder + "/shot.ppm";
    WaylandDesktop *d = desktop;
    route_display(desktop->display,
                  {[d, shots](Image *image) {
                       std::vector<std::string> argv = {"env"};
                       for (const std::string &e : wayland_environment(*d))
                           argv.push_back(e);
                       for (const char *a : {"grim", "-t", "ppm", shots.c_str()})
                           argv.push_back(a);
                       return run_command(argv, "", 10000) == 0 && read_ppm(shots, image);
                   },
                   [d](const std::string &key, bool down) { return send_through(*d, key, down); }});
    return true;
}

void stop_desktop(WaylandDesktop *desktop) {
    unroute_display(desktop->display);
    if (!desktop->runtime.empty()) run_command({"rm", "-rf", desktop->runtime}, "", 10000);
    if (desktop->commands >= 0) close(desktop->commands);
    if (desktop->replies >= 0) close(desktop->replies);
    desktop->commands = desktop->replies = -1;
}

std::string focused_title(const WaylandDesktop &desktop) {
    std::string tree = sway_tree(desktop);
    size_t at = tree.find("\"focused\": true");
    return at == std::string::npos ? "" : string_after(tree, at, "name");
}

bool shown_full_screen(const WaylandDesktop &desktop, const std::string &title) {
    std::string tree = sway_tree(desktop);
    size_t at = tree.find("\"name\": \"" + title + "\"");
    if (at == std::string::npos) return false;
    size_t mode = tree.find("\"fullscreen_mode\": ", at);
    return mode != std::string::npos && tree.compare(mode + 19, 1, "1") == 0;
}

bool wait_for_focus(const WaylandDesktop &desktop, const std::string &title) {
    for (int64_t until = now_ms() + 30000; now_ms() < until; pause_ms(200))
        if (focused_title(desktop) == title) return true;
    return false;
}
