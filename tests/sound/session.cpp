// Process control for the sound test. Everything it starts it stops by pid.
#include "session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Starts, watches and ends child processes, and builds the X server and xdotool helpers on top of
// that. Each child leads its own process group, which stop_program relies on to signal it, and
// wait_for_exit does the reaping. A session runs in order: start_x_server yields the display name,
// start_program gets it as a DISPLAY entry in env, wait_for_window finds the window, and press_key
// types into it. The xdotool calls go through run_tool and so share its time limit. Small helpers
// at the end read, write and copy whole files.
extern char **environ;

double elapsed_seconds() {
    // Set on the first call, which therefore returns about zero. The steady clock keeps deadlines
    // unaffected by changes to the system time.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    // The exec calls want a null-terminated array of writable pointers. These point into the
    // strings themselves, which must stay alive and unchanged until the exec.
    for (std::string &s : strings) out.push_back(&s[0]);
    out.push_back(nullptr);
    return out;
}

// The environment of this process with entries replaced or added ("NAME=value"), and DISPLAY
// replaced when display is not empty.
static std::vector<std::string> environment(const std::vector<std::string> &extra,
                                            const std::string &display) {
    std::vector<std::string> all = extra;
    if (!display.empty()) all.push_back("DISPLAY=" + display);
    std::vector<std::string> out;
    for (char **e = environ; *e; e++) {
        std::string entry = *e;
        bool replaced = false;
        // Compares names up to and including the "=", which each extra entry must contain, so
        // DISPLAY= does not replace a longer name that merely begins with DISPLAY.
        for (const std::string &x : all)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), all.begin(), all.end());
    return out;
}

bool wait_for_exit(pid_t pid, int timeout_ms, int *status) {
    double until = elapsed_seconds() + timeout_ms / 1000.0;
    for (;;) {
        int raw = 0;
        pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            // SIGKILL, signal 9, is reported as 137.
            if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        }
        if (done < 0) return true; // not our child any more
        // Tested after waitpid, so a timeout of 0 still looks once; run_tool uses that as a poll.
        if (elapsed_seconds() > until) return false;
        usleep(10000);
    }
}

void stop_program(pid_t pid) {
    // A failed start returns -1, and 0 would signal the caller's own group.
    if (pid <= 0) return;
    // The negative pid reaches the whole group, including processes the program has started
    // itself.
    kill(-pid, SIGTERM);
    if (!wait_for_exit(pid, 1000, nullptr)) {
        kill(-pid, SIGKILL);
        wait_for_exit(pid, 5000, nullptr);
    }
}

pid_t start_x_server(std::string *display, int timeout_ms) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setpgid(0, 0);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x16", "-nolisten",
               "tcp", "-noreset", static_cast<char *>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit(127);
    }
    // Set in both parent and child, so the group exists whichever runs first and an early
    // stop_program finds it.
    setpgid(pid, pid);
    // With the parent's write end closed, read returns 0 as soon as the server dies, instead of
    // the loop waiting out the timeout.
    close(fds[1]);
    std::string number;
    double until = elapsed_seconds() + timeout_ms / 1000.0;
    while (elapsed_seconds() < until) {
        pollfd p = {fds[0], POLLIN, 0};
        // Short polls let the deadline be checked again while the server is silent.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stop_program(pid);
        return -1;
    }
    *display = ":" + number;
    return pid;
}

pid_t start_program(const std::vector<std::string> &argv, const std::string &folder,
                    const std::vector<std::string> &env, const std::string &log) {
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = environment(env, "");
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setpgid(0, 0);
        // The folder is entered before the log is opened and the program run, so relative paths
        // for either are resolved from folder.
        if (chdir(folder.c_str()) != 0) _exit(126);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char *> a = pointers(args), e = pointers(envs);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    setpgid(pid, pid);
    // A failed chdir or exec is not seen here: the pid is still returned, and the child ends with
    // 126 or 127, which wait_for_exit reports.
    return pid;
}

int run_tool(const std::vector<std::string> &argv, const std::string &display, int timeout_ms,
             std::string *output) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = environment({}, display);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setpgid(0, 0);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(fds[1], 1);
        dup2(devnull, 2);
        std::vector<char *> a = pointers(args), e = pointers(envs);
        execvpe(a[0], a.data(), e.data());
        _exit(127);
    }
    setpgid(pid, pid);
    close(fds[1]);
    // Without this, read would block on a quiet tool and neither its exit nor the deadline would
    // be checked.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string text;
    double until = elapsed_seconds() + timeout_ms / 1000.0;
    int status = -1;
    for (;;) {
        // The pipe is drained while waiting, since a tool that filled it would block on its write
        // and never exit.
        char buffer[512];
        ssize_t got;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
        if (wait_for_exit(pid, 0, &status)) break;
        if (elapsed_seconds() > until) {
            stop_program(pid);
            status = -1;
            break;
        }
        usleep(5000);
    }
    // Picks up what was written between the last read and the exit.
    ssize_t got;
    char buffer[512];
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
    close(fds[0]);
    if (output) *output = text;
    return status;
}

unsigned long wait_for_window(const std::string &display, const char *window_class,
                              int timeout_ms) {
    double until = elapsed_seconds() + timeout_ms / 1000.0;
    while (elapsed_seconds() < until) {
        std::string out;
        if (run_tool({"xdotool", "search", "--onlyvisible", "--class", window_class}, display, 2000,
                     &out) == 0) {
            // strtoul stops at the first newline, so of several ids, one to a line, the first is
            // taken.
            unsigned long id = strtoul(out.c_str(), nullptr, 10);
            if (id != 0) return id;
        }
        usleep(100000);
    }
    return 0;
}

void press_key(const std::string &display, unsigned long window, const std::string &key) {
    std::string id = std::to_string(window);
    // The key goes to whichever window has the focus, so focus is moved first, and --sync waits
    // until it has.
    run_tool({"xdotool", "windowfocus", "--sync", id}, display, 2000);
    run_tool({"xdotool", "key", "--delay", "60", key}, display, 2000);
}

std::string read_text(const std::string &path) {
    // A file that cannot be opened gives "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

bool copy_file(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    // Checked before the target is opened, so a missing source does not truncate an existing
    // target.
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    // Inserting nothing sets the stream's fail bit, so copying an empty file returns false.
    out << in.rdbuf();
    return bool(out);
}
