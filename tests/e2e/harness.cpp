// The whole-program test harness: processes, the private X server, xdotool, screenshots.
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char **environ;

std::string build_dir() {
    return STACKSWAP_BUILD_DIR;
}
std::string output_dir() {
    return STACKSWAP_E2E_OUTPUT;
}
std::string close_window_tool() {
    return STACKSWAP_CLOSE_WINDOW;
}

// Children still running, newest last; stop_everything() ends programs before X servers.
static std::vector<pid_t> running_programs;
static std::vector<pid_t> running_servers;

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static void forget(std::vector<pid_t> *list, pid_t pid) {
    list->erase(std::remove(list->begin(), list->end(), pid), list->end());
}

// Waits for a child with a time limit; the exit status (128+signal when killed), or -1.
static int reap(pid_t pid, int timeout_ms) {
    int64_t until = now_ms() + timeout_ms;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (done < 0) return -1;
        if (now_ms() >= until) return -1;
        pause_ms(10);
    }
}

// The environment of this process with changes: NAME=value entries replace or add, and
// DISPLAY is set to display or removed when display is empty.
static std::vector<std::string> child_environment(const std::string &display,
                                                  const std::vector<std::string> &env) {
    std::vector<std::string> result;
    auto name_of = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    std::set<std::string> replaced = {"DISPLAY"};
    for (const std::string &entry : env)
        replaced.insert(name_of(entry));
    for (char **e = environ; *e; e++)
        if (!replaced.count(name_of(*e))) result.push_back(*e);
    if (!display.empty()) result.push_back("DISPLAY=" + display);
    for (const std::string &entry : env)
        result.push_back(entry);
    return result;
}

static std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (std::string &s : strings)
        result.push_back(&s[0]);
    result.push_back(nullptr);
    return result;
}

// In a new child: die with the test process, so nothing outlives a test that was killed.
static void tie_to_parent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
}

bool start_x_server(XServer *server, std::string *why) {
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "pipe failed";
        return false;
    }
    std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> argv = {"Xvfb",       "-displayfd", fd_text, "-screen", "0",
                                     "640x480x16", "-nolisten",  "tcp",   "-noreset"};
    std::vector<char *> args = c_strings(argv);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        tie_to_parent(parent);
        close(fds[0]);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execvp("Xvfb", args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *why = "fork failed";
        return false;
    }
    running_servers.push_back(pid);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    int64_t until = now_ms() + 10000;
    while (now_ms() < until) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        *why = "Xvfb did not report a display within 10 s";
        kill(pid, SIGKILL);
        reap(pid, 2000);
        forget(&running_servers, pid);
        return false;
    }
    server->pid = pid;
    server->number = atoi(number.c_str());
    server->display = ":" + number;
    return true;
}

void stop_x_server(XServer *server) {
    if (server->pid <= 0) return;
    kill(server->pid, SIGTERM);
    if (reap(server->pid, 3000) < 0) {
        kill(server->pid, SIGKILL);
        reap(server->pid, 3000);
    }
    forget(&running_servers, server->pid);
    server->pid = -1;
}

static std::string test_folder() {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "bench";
    std::replace(name.begin(), name.end(), '/', '_');
    return output_dir() + "/" + name;
}

static void make_folders(const std::string &path) {
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

std::string fresh_folder(const std::string &name) {
    std::string folder = test_folder() + "/" + name;
    // Left over from an earlier run of the same test: start empty.
    run_command({"rm", "-rf", folder}, "", 10000);
    make_folders(folder);
    return folder;
}

bool copy_file(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool run_program(Process *process, const std::string &program, const std::string &folder,
                 const std::string &display, const std::vector<std::string> &env) {
    process->folder = folder;
    process->stdout_path = folder + ".stdout.txt";
    process->stderr_path = folder + ".stderr.txt";
    process->ended = false;
    process->status = -1;
    std::vector<std::string> environment = child_environment(display, env);
    std::vector<char *> envp = c_strings(environment);
    std::vector<std::string> argv = {program};
    std::vector<char *> args = c_strings(argv);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        tie_to_parent(parent);
        setpgid(0, 0);
        if (chdir(folder.c_str()) != 0) _exit(127);
        int out = open(process->stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(process->stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), args.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) return false;
    setpgid(pid, pid); // also here, so a kill right after the fork reaches the group
    process->pid = pid;
    running_programs.push_back(pid);
    return true;
}

bool wait_exit(Process *process, int timeout_ms) {
    if (process->ended) return true;
    if (process->pid <= 0) return false;
    int status = reap(process->pid, timeout_ms);
    if (status < 0) return false;
    process->status = status;
    process->ended = true;
    forget(&running_programs, process->pid);
    return true;
}

void kill_program(Process *process) {
    if (process->ended || process->pid <= 0) return;
    kill(-process->pid, SIGKILL);
    kill(process->pid, SIGKILL);
    wait_exit(process, 5000);
}

static std::string proc_field(pid_t pid, const char *file, const char *field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, strlen(field), field) == 0) return line.substr(strlen(field));
    return "";
}

long resident_kb(const Process &process) {
    std::string value = proc_field(process.pid, "status", "VmRSS:");
    return value.empty() ? -1 : atol(value.c_str());
}

long cpu_ticks(const Process &process) {
    std::string stat = read_file("/proc/" + std::to_string(process.pid) + "/stat");
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) utime = atol(field.c_str());
        if (i == 15) stime = atol(field.c_str());
    }
    return utime + stime;
}

int run_command(const std::vector<std::string> &argv, const std::string &display, int timeout_ms,
                std::string *output) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<std::string> environment = child_environment(display, {});
    std::vector<char *> envp = c_strings(environment);
    std::vector<std::string> arguments = argv;
    std::vector<char *> args = c_strings(arguments);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        tie_to_parent(parent);
        close(fds[0]);
        dup2(fds[1], 1);
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 2);
        environ = envp.data();
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    std::string text;
    int64_t until = now_ms() + timeout_ms;
    bool open_pipe = true;
    while (open_pipe && now_ms() < until) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            open_pipe = false;
        else
            text.append(buffer, n);
    }
    close(fds[0]);
    int status = reap(pid, std::max<int64_t>(until - now_ms(), 0) + 50);
    if (status < 0) {
        kill(pid, SIGKILL);
        reap(pid, 2000);
    }
    if (output) *output = text;
    return status;
}

unsigned long find_window(const std::string &display, const std::string &window_class,
                          int timeout_ms) {
    int64_t until = now_ms() + timeout_ms;
    do {
        std::string found;
        run_command({"xdotool", "search", "--class", window_class}, display, 3000, &found);
        unsigned long id = strtoul(found.c_str(), nullptr, 10);
        if (id != 0) return id;
        pause_ms(50);
    } while (now_ms() < until);
    return 0;
}

static void xdotool_key(const std::string &display, unsigned long window, const char *action,
                        const std::string &key) {
    // A window that vanished between key down and key up makes xdotool fail; that is no fault.
    run_command({"xdotool", action, "--window", std::to_string(window), key}, display, 5000);
}

void send_key(const std::string &display, unsigned long window, const std::string &key) {
    xdotool_key(display, window, "key", key);
}
void key_down(const std::string &display, unsigned long window, const std::string &key) {
    xdotool_key(display, window, "keydown", key);
}
void key_up(const std::string &display, unsigned long window, const std::string &key) {
    xdotool_key(display, window, "keyup", key);
}

void type_text(const std::string &display, unsigned long window, const std::string &text) {
    for (char c : text) {
        std::string key = c == ' ' ? "space" : std::string(1, c);
        send_key(display, window, key);
        pause_ms(60);
    }
}

bool send_close(const std::string &display, unsigned long window) {
    return run_command({close_window_tool(), std::to_string(window)}, display, 5000) == 0;
}

bool window_geometry(const std::string &display, unsigned long window, int *width, int *height,
                     int *depth) {
    std::string info;
    if (run_command({"xwininfo", "-id", std::to_string(window)}, display, 5000, &info) != 0)
        return false;
    auto value = [&](const char *label) {
        size_t at = info.find(label);
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + strlen(label));
    };
    *width = value("Width:");
    *height = value("Height:");
    *depth = value("Depth:");
    return *width > 0 && *height > 0 && *depth > 0;
}

unsigned long shown_window(const std::string &display, unsigned long window) {
    // Resource ids of one X client share all bits above the server's id mask (0x1fffff).
    const unsigned long client_bits = ~0x1ffffful;
    std::string tree;
    if (run_command({"xwininfo", "-root", "-tree"}, display, 5000, &tree) != 0) return 0;
    unsigned long best = 0;
    long best_area = 0;
    for (const std::string &line : lines_of(tree)) {
        size_t at = line.find("0x");
        if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
        unsigned long id = strtoul(line.c_str() + at, nullptr, 16);
        int w = 0, h = 0;
        size_t size = line.find(")  ");
        if (size == std::string::npos || sscanf(line.c_str() + size + 3, "%dx%d", &w, &h) != 2)
            continue;
        if ((id & client_bits) != (window & client_bits) || long(w) * h <= best_area) continue;
        std::string info;
        run_command({"xwininfo", "-id", std::to_string(id)}, display, 5000, &info);
        if (info.find("IsViewable") == std::string::npos) continue;
        best = id;
        best_area = long(w) * h;
    }
    return best;
}

// ImageMagick's own convert, not whatever else a PATH may put first under that name.
static std::string convert_tool() {
    return file_exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

bool screenshot(const std::string &display, const std::string &name, Image *image) {
    std::string png = test_folder() + "/" + name + ".png";
    make_folders(test_folder());
    std::string command =
        "xwd -root -silent -display '" + display + "' | " + convert_tool() + " xwd:- '" + png + "'";
    if (run_command({"sh", "-c", command}, display, 15000) != 0) return false;
    std::string raw;
    if (run_command({convert_tool(), png, "-depth", "8", "rgb:-"}, display, 15000, &raw) != 0)
        return false;
    std::string size;
    if (run_command({"identify", "-format", "%w %h", png}, display, 15000, &size) != 0)
        return false;
    std::istringstream dims(size);
    dims >> image->width >> image->height;
    if (image->width <= 0 || raw.size() != size_t(image->width) * image->height * 3) return false;
    image->rgb.assign(raw.begin(), raw.end());
    return true;
}

Rgb pixel(const Image &image, int x, int y) {
    const uint8_t *p = &image.rgb[(size_t(y) * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}

int distinct_colours(const Image &image, int x, int y, int width, int height) {
    std::set<int> colours;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            Rgb c = pixel(image, i, j);
            colours.insert(c.r << 16 | c.g << 8 | c.b);
        }
    return int(colours.size());
}

double mean_brightness(const Image &image, int x, int y, int width, int height) {
    double sum = 0;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            Rgb c = pixel(image, i, j);
            sum += (c.r + c.g + c.b) / 3.0;
        }
    return sum / (double(width) * height);
}

double changed_share(const Image &a, const Image &b, int x, int y, int width, int height,
                     int tolerance) {
    int changed = 0;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            Rgb p = pixel(a, i, j), q = pixel(b, i, j);
            if (abs(p.r - q.r) > tolerance || abs(p.g - q.g) > tolerance ||
                abs(p.b - q.b) > tolerance)
                changed++;
        }
    return double(changed) / (double(width) * height);
}

void stop_everything() {
    while (!running_programs.empty()) {
        pid_t pid = running_programs.back();
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        reap(pid, 5000);
        running_programs.pop_back();
    }
    while (!running_servers.empty()) {
        XServer server;
        server.pid = running_servers.back();
        stop_x_server(&server);
    }
}

std::string game_folder(const std::string &name, bool with_datafile) {
    std::string folder = fresh_folder(name);
    if (with_datafile) copy_file(build_dir() + "/blocks.dat", folder + "/blocks.dat");
    return folder;
}

std::string program_test_name(const testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

bool load_image(const std::string &path, Image *image) {
    std::string raw, size;
    if (run_command({convert_tool(), path, "-depth", "8", "rgb:-"}, "", 15000, &raw) != 0)
        return false;
    if (run_command({"identify", "-format", "%w %h", path}, "", 15000, &size) != 0) return false;
    std::istringstream dims(size);
    dims >> image->width >> image->height;
    if (image->width <= 0 || raw.size() != size_t(image->width) * image->height * 3) return false;
    image->rgb.assign(raw.begin(), raw.end());
    return true;
}

static int reference_count = 0;

static bool run_reference(std::vector<std::string> argv, Image *image) {
    std::string out = test_folder() + "/reference-" + std::to_string(++reference_count) + ".bmp";
    make_folders(test_folder());
    argv.insert(argv.begin(), {STACKSWAP_REFERENCE, build_dir() + "/blocks.dat"});
    argv.push_back(out);
    return run_command(argv, "", 15000) == 0 && load_image(out, image);
}

bool reference_picture(int entry, Image *image) {
    return run_reference({"picture", std::to_string(entry)}, image);
}

bool reference_text(int font_entry, int centre_x, int y, const std::string &text, bool middle,
                    Image *image) {
    return run_reference({"text", std::to_string(font_entry), std::to_string(centre_x),
                          std::to_string(y), middle ? "middle" : "top", text},
                         image);
}

static bool near(Rgb a, Rgb b, int tolerance) {
    return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance &&
           abs(a.b - b.b) <= tolerance;
}

double picture_agreement(const Image &shot, const Image &reference, int tolerance) {
    const Rgb mask = {255, 0, 255};
    int counted = 0, agreed = 0;
    for (int y = 0; y < reference.height && y < shot.height; y++)
        for (int x = 0; x < reference.width && x < shot.width; x++) {
            Rgb want = pixel(reference, x, y);
            if (near(want, mask, 8)) continue;
            counted++;
            if (near(pixel(shot, x, y), want, tolerance)) agreed++;
        }
    return counted ? double(agreed) / counted : 0;
}

TextMatch text_match(const Image &shot, const Image &reference, Rgb colour, int x, int y, int width,
                     int height, int tolerance) {
    int inked = 0, found = 0, lit = 0, stray = 0;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            bool ink = pixel(reference, i, j).r > 128;
            bool shown = near(pixel(shot, i, j), colour, tolerance);
            inked += ink;
            found += ink && shown;
            lit += shown;
            stray += shown && !ink;
        }
    return {inked ? double(found) / inked : 0, lit ? double(stray) / lit : 0};
}

bool start_game_run(GameRun *run, const std::string &program, const std::string &folder,
                    std::string *why, const std::vector<std::string> &env) {
    run->folder = folder;
    if (!start_x_server(&run->x, why)) return false;
    if (!run_program(&run->game, program, folder, run->x.display, env)) {
        *why = "cannot start " + program;
        return false;
    }
    run->window = find_window(run->x.display, "allegro", 20000);
    if (!run->window) {
        *why = "no game window within 20 s";
        return false;
    }
    for (int64_t until = now_ms() + 20000; now_ms() < until; pause_ms(200)) {
        Image image;
        if (wait_exit(&run->game, 0)) break;
        if (screenshot(run->x.display, "starting", &image) &&
            mean_brightness(image, 0, 0, 640, 480) > 1)
            return true;
    }
    *why = "the window stayed black for 20 s";
    return false;
}

void press(const GameRun &run, const std::string &key, int settle_ms) {
    send_key(run.x.display, run.window, key);
    pause_ms(settle_ms);
}

void hold(const GameRun &run, const std::string &key, int held_ms, int settle_ms) {
    key_down(run.x.display, run.window, key);
    pause_ms(held_ms);
    key_up(run.x.display, run.window, key);
    pause_ms(settle_ms);
}

bool shoot(const GameRun &run, const std::string &name, Image *image) {
    return screenshot(run.x.display, name, image);
}

std::string default_scores() {
    std::string text;
    for (int i = 0; i < 10; i++)
        text += "Quorvandel\n0\n";
    return text;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

double text_shown(const Image &shot, int font_entry, int centre_x, int y, bool middle,
                  const std::string &text, Rgb colour) {
    Image reference;
    if (!reference_text(font_entry, centre_x, y, text, middle, &reference)) return -1;
    int top = std::max(middle ? y - 24 : y - 4, 0);
    return text_match(shot, reference, colour, 0, top, 640, std::min(48, 480 - top)).found;
}

void leave_and_expect_status_0(GameRun *run) {
    press(*run, "space");  // table to menu
    press(*run, "Escape"); // menu to the closing title
    Image title;
    shoot(*run, "closing title", &title);
    press(*run, "space", 100);
    ASSERT_TRUE(wait_exit(&run->game, 10000)) << "still running 10 s after the closing title";
    EXPECT_EQ(run->game.status, 0);
}

std::string crash_backtrace(const std::string &program, const std::string &folder,
                            const std::string &display) {
    std::string output;
    run_command({"gdb", "-batch", "-nx", "-ex", "cd " + folder, "-ex", "run", "-ex", "bt", program},
                display, 60000, &output);
    size_t signal = output.find("received signal");
    return signal == std::string::npos ? "" : output.substr(signal);
}

bool crashed_in_datafile_loader(const std::string &backtrace) {
    // Every frame above the first of ours lies in the library, below its datafile loader, and
    // our frame is start-up's call of it.
    bool in_loader = false;
    for (const std::string &line : lines_of(backtrace)) {
        if (line.compare(0, 1, "#") != 0) continue;
        if (line.find(" at /") != std::string::npos)
            return in_loader && line.find(" in start_up ()") != std::string::npos;
        if (line.find("load_datafile") != std::string::npos) in_loader = true;
    }
    return false;
}

bool reach_name_entry(const GameRun &run) {
    Image offered;
    if (!reference_text(TEXT_FONT_ENTRY, 320, 250, "Player 1", false, &offered)) return false;
    press(run, "space");
    press(run, "1", 1500);
    // Under load the match can start after a short hold has ended; the dialog comes 3 s after it.
    for (int attempt = 0; attempt < 4; attempt++) {
        hold(run, "Escape", 300, 700);
        for (int64_t until = now_ms() + 5000; now_ms() < until; pause_ms(300)) {
            Image shot;
            if (shoot(run, "name entry", &shot) &&
                text_match(shot, offered, NAME_GREEN, 0, 246, 640, 48).found > 0.8)
                return true;
        }
    }
    return false;
}
