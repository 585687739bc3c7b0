// Child processes, all started through spawn(), and the files the tests and benchmarks handle.
#include "processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

// The environment this process runs in; child_environment() copies it as the base for each
// child's.
extern char **environ;

// Children still running, newest last.
static std::vector<pid_t> running_programs;
// Kept apart from the programs because stop_everything() kills programs outright and first, while
// servers get a SIGTERM and time to end by themselves.
static std::vector<pid_t> running_servers;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Read from the steady clock, so setting the system time cannot stretch or cut a timeout. Only
// differences between two values mean anything.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pointers lead into the strings themselves, so the vector passed in must stay alive and
// unchanged while the result is in use. The null at the end is how exec finds the end of the list.
static std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (std::string &s : strings)
        result.push_back(&s[0]);
    result.push_back(nullptr);
    return result;
}

// A process below this one, running or a zombie waiting to be reaped.
struct Descendant {
    pid_t pid;
    bool zombie;
};

// The processes below this one, from each one's stat line (whose second field, the name, may
// hold spaces and parentheses).
static std::vector<Descendant> descendants() {
    struct Entry {
        pid_t pid, parent;
        bool zombie;
    };
    std::vector<Entry> entries;
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            pid_t pid = atoi(entry->d_name);
            if (pid <= 0) continue;
            std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
            size_t name_end = stat.rfind(") ");
            char state = 0;
            int parent = 0;
            if (name_end != std::string::npos &&
                sscanf(stat.c_str() + name_end + 2, "%c %d", &state, &parent) == 2)
                entries.push_back({pid, parent, state == 'Z'});
        }
        closedir(proc);
    }
    std::vector<Descendant> found = {{getpid(), false}};
    for (size_t i = 0; i < found.size(); i++)
        for (const Entry &entry : entries)
            if (entry.parent == found[i].pid) found.push_back({entry.pid, entry.zombie});
    found.erase(found.begin());
    return found;
}

// SIGKILL to every process below this one, and each reaped, until none is left (one may start
// another meanwhile, and a zombie comes to this process once its own parent has gone), 5 s at
// most.
static void end_descendants() {
    for (int64_t until = now_ms() + 5000; now_ms() < until; pause_ms(10)) {
        std::vector<Descendant> left = descendants();
        if (left.empty()) return;
        for (const Descendant &process : left)
            if (!process.zombie) kill(process.pid, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}

pid_t spawn(const Spawn &plan) {
    // A process that leaves its parent (a desktop starts some in sessions of their own and ends
    // before them) is taken in here rather than by init: so it stays below this process, where
    // stop_everything finds it, and where CTest's kill at a test's time limit, which ends the
    // test program's whole tree, reaches it too. Nor does it linger as a zombie where init does
    // not reap (a container's first process may not).
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Everything the child needs is made before the fork: after it, only system calls, as vfork
    // requires (the harness has no threads and no signal handlers). vfork, because a fork copies
    // the page tables of a test holding hundreds of damaged datafiles: 100 starts of the game took
    // 25 s with fork and 20 s with it.
    std::vector<std::string> argv = plan.argv, environment = plan.environment;
    std::vector<char *> args = c_strings(argv), envp = c_strings(environment);
    pid_t parent = getpid();
    pid_t pid = vfork();
    if (pid != 0) {
        // Also here, so a kill right after the fork reaches the group.
        if (pid > 0 && plan.own_group) setpgid(pid, pid);
        return pid;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (plan.own_group) setpgid(0, 0);
    if (!plan.folder.empty() && chdir(plan.folder.c_str()) != 0) _exit(127);
    int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 0);
    dup2(plan.out >= 0 ? plan.out : nothing, 1);
    dup2(plan.err >= 0 ? plan.err : nothing, 2);
    // The descriptors this process has open (pipes of other children, files) stay out.
    for (int fd = 3; fd < 1024; fd++)
        if (fd != plan.keep_open) close(fd);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Inherited variables that env names are dropped before env is appended, so the new value does not
// compete with the old. The inherited DISPLAY is always dropped: with an empty display the child
// gets one only if env brings it.
std::vector<std::string> child_environment(const std::string &display,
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

// Polls every 10 ms until the child has ended. Gives its exit status, or 128 plus the signal
// number, so 137 after SIGKILL (9). -1 means the time ran out or there is no such child to wait
// for; the child is looked at once even with a timeout of 0.
int reap(pid_t pid, int timeout_ms) {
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

void keep_track(pid_t pid, ChildKind kind) {
    (kind == PROGRAM_CHILD ? running_programs : running_servers).push_back(pid);
}

void forget_child(pid_t pid) {
    for (std::vector<pid_t> *list : {&running_programs, &running_servers})
        list->erase(std::remove(list->begin(), list->end(), pid), list->end());
}

void stop_everything() {
    while (!running_programs.empty()) {
        pid_t pid = running_programs.back();
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        reap(pid, 5000);
        running_programs.pop_back();
    }
    while (!running_servers.empty())
        stop_server_child(running_servers.back());
    // What the programs and servers started and left behind, outside their process groups.
    end_descendants();
}

void stop_server_child(pid_t pid) {
    kill(pid, SIGTERM);
    if (reap(pid, 3000) < 0) {
        kill(pid, SIGKILL);
        reap(pid, 3000);
    }
    forget_child(pid);
}

bool run_program(Process *process, const std::string &program, const std::string &folder,
                 const std::string &display, const std::vector<std::string> &env) {
    return run_program(process, std::vector<std::string>{program}, folder, display, env);
}

// The output files lie beside the folder, not in it: "/tmp/a" gives "/tmp/a.stdout.txt". True
// means only that a child was made; a program that could not be started shows up in wait_exit() as
// status 127.
bool run_program(Process *process, const std::vector<std::string> &argv, const std::string &folder,
                 const std::string &display, const std::vector<std::string> &env) {
    process->folder = folder;
    process->stdout_path = folder + ".stdout.txt";
    process->stderr_path = folder + ".stderr.txt";
    process->ended = false;
    process->status = -1;
    Spawn plan;
    plan.argv = argv;
    plan.environment = child_environment(display, env);
    plan.folder = folder;
    plan.own_group = true;
    plan.out = open(process->stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    plan.err = open(process->stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = plan.out >= 0 && plan.err >= 0 ? spawn(plan) : -1;
    // The child has its own copies by now, so the parent's can go.
    if (plan.out >= 0) close(plan.out);
    if (plan.err >= 0) close(plan.err);
    if (pid < 0) return false;
    process->pid = pid;
    keep_track(pid, PROGRAM_CHILD);
    return true;
}

// After a timeout the process stays tracked and this may be called again. Once it has ended,
// further calls return true at once and status keeps its value.
bool wait_exit(Process *process, int timeout_ms) {
    if (process->ended) return true;
    if (process->pid <= 0) return false;
    int status = reap(process->pid, timeout_ms);
    if (status < 0) return false;
    process->status = status;
    process->ended = true;
    forget_child(process->pid);
    return true;
}

void kill_program(Process *process) {
    if (process->ended || process->pid <= 0) return;
    kill(-process->pid, SIGKILL);
    kill(process->pid, SIGKILL);
    wait_exit(process, 5000);
}

// Returns the rest of the first line that starts with field, leading blanks included, which atol
// skips.
static std::string proc_field(pid_t pid, const char *file, const char *field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, strlen(field), field) == 0) return line.substr(strlen(field));
    return "";
}

bool resting(const Process &process) {
    if (process.pid <= 0 || process.ended) return false;
    // A launcher that waits for the program (a shell that does not exec its last command) is not
    // the program: look at its newest child instead, as far down as launchers go.
    std::string pid = std::to_string(process.pid);
    for (int depth = 0; depth < 8; depth++) {
        std::string task = "/proc/" + pid + "/task/" + pid;
        // wchan names the kernel function the main thread sleeps in; do_wait means it is waiting
        // for a child.
        std::string where = read_file(task + "/wchan");
        if (where != "do_wait")
            return where.find("poll") != std::string::npos ||
                   where.find("select") != std::string::npos ||
                   where.find("nanosleep") != std::string::npos;
        std::istringstream children(read_file(task + "/children"));
        std::string child, newest;
        while (children >> child)
            newest = child;
        if (newest.empty()) return false;
        pid = newest;
    }
    return false;
}

long resident_kb(const Process &process) {
    std::string value = proc_field(process.pid, "status", "VmRSS:");
    return value.empty() ? -1 : atol(value.c_str());
}

long cpu_ticks(const Process &process) {
    std::string stat = read_file("/proc/" + std::to_string(process.pid) + "/stat");
    // The program's name stands in parentheses and may itself hold blanks or a ')', so counting
    // fields starts after the last one.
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

std::string thread_stacks(pid_t pid) {
    // First what the kernel says of each thread, which needs no debugger: its name, its state
    // and where it sleeps.
    std::string text, tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *folder = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(folder)) {
            if (entry->d_name[0] == '.') continue;
            std::string task = tasks + "/" + entry->d_name;
            std::string name = read_file(task + "/comm"), stat = read_file(task + "/stat");
            // With an empty stat, rfind gives npos, and npos + 2 wraps round to 1, which is not
            // below size 0: the state is shown as "?".
            size_t state = stat.rfind(')');
            text += std::string("thread ") + entry->d_name + " (" +
                    name.substr(0, name.find('\n')) + "): state " +
                    (state + 2 < stat.size() ? stat.substr(state + 2, 1) : "?") + ", in " +
                    read_file(task + "/wchan") + "\n";
        }
        closedir(folder);
    }
    if (text.empty()) return "(process " + std::to_string(pid) + " is gone)\n";
    // Then gdb's backtraces, or its complaint when it cannot attach.
    std::string stacks;
    // sh takes the argument after its script as $0, here the pid. Thanks to exec, gdb replaces the
    // shell, so run_command()'s kill on timeout hits gdb itself.
    int status =
        run_command({"sh", "-c", "exec gdb -nx -batch -p \"$0\" -ex 'thread apply all bt' 2>&1",
                     std::to_string(pid)},
                    "", 60000, &stacks);
    return text + (stacks.find("Thread ") != std::string::npos
                       ? stacks
                       : "gdb showed no thread (status " + std::to_string(status) + "): " + stacks);
}

// Returns what reap() gives, -1 also when the command overran its time and was killed. *output
// then holds what had arrived until that point.
int run_command(const std::vector<std::string> &argv, const std::string &display, int timeout_ms,
                std::string *output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    Spawn plan;
    plan.argv = argv;
    plan.environment = child_environment(display);
    plan.out = fds[1];
    pid_t pid = spawn(plan);
    // While the parent held this end open, the read below would never see the end of the output.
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
        // Waiting in slices of 50 ms lets the loop check the deadline while the command is silent.
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            open_pipe = false;
        else
            text.append(buffer, n);
    }
    close(fds[0]);
    // Output can end shortly before the process does, so it gets at least 50 ms more even when the
    // deadline has passed.
    int status = reap(pid, std::max<int64_t>(until - now_ms(), 0) + 50);
    if (status < 0) {
        kill(pid, SIGKILL);
        reap(pid, 2000);
    }
    if (output) *output = text;
    return status;
}

// Makes each parent in turn: "/tmp/a/b" gives "/tmp", "/tmp/a", "/tmp/a/b". Failures are ignored,
// since folders that already exist fail too. Starting at 1 skips a leading slash.
void make_folders(const std::string &path) {
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

void empty_folder(const std::string &path) {
    run_command({"rm", "-rf", path}, "", 10000);
    make_folders(path);
}

bool copy_file(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

bool write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

// True for folders as well; a symbolic link counts only if its target exists.
bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// "a\n\nb\n" gives "a", "", "b": empty lines are kept, but the final newline adds none.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
