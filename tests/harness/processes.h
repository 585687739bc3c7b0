// Child processes for tests and benchmarks: one spawn helper, programs with a time limit, their
// memory and processor time, and files and folders. Knows nothing of the game or of GoogleTest.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/read_file.h"

// What one child gets. Descriptors of -1 mean /dev/null.
struct Spawn {
    std::vector<std::string> argv;        // argv[0] is searched on PATH unless it holds a '/'
    std::vector<std::string> environment; // the child's whole environment, "NAME=value"
    std::string folder;                   // working folder; empty keeps this process's
    int out = -1;                         // standard output
    int err = -1;                         // standard error
    int keep_open = -1;     // one more descriptor the child keeps (stdin is always /dev/null)
    bool own_group = false; // its own process group, so a kill of the group reaches its children
};
// Forks and execs; the child dies with this process, so nothing outlives a killed test. The pid,
// or -1 when fork failed (an exec that fails ends the child with status 127).
pid_t spawn(const Spawn &plan);

// The environment of this process with changes: NAME=value entries replace or add, and DISPLAY
// is set to display or removed when display is empty.
std::vector<std::string> child_environment(const std::string &display,
                                           const std::vector<std::string> &env = {});

// Waits for a child with a time limit; its exit status (128+signal when killed), or -1.
int reap(pid_t pid, int timeout_ms);

// What stop_everything() ends: programs first (SIGKILL to their group, since a game whose X
// server has gone ignores SIGTERM), X servers after them.
enum ChildKind { PROGRAM_CHILD, SERVER_CHILD };
void keep_track(pid_t pid, ChildKind kind);
void forget_child(pid_t pid);
// Every child kept track of since the last call, however the caller ended.
void stop_everything();
// SIGTERM, then SIGKILL when it has not ended within 3 s; then forgotten.
void stop_server_child(pid_t pid);

// A program started by run_program.
struct Process {
    pid_t pid = -1;
    std::string folder;      // its working folder
    std::string stdout_path; // its standard output and error, kept beside the folder
    std::string stderr_path;
    int status = -1; // exit status once it ended, 128+signal when killed
    bool ended = false;
};

// Starts program in folder with the environment of this process plus env ("NAME=value"), minus
// DISPLAY when display is empty. Its output goes to files beside the folder. The program gets its
// own process group, so killing it also ends a message box it opened.
bool run_program(Process *process, const std::string &program, const std::string &folder,
                 const std::string &display, const std::vector<std::string> &env = {});
// The same with arguments: argv[0] is the program (searched on this process's PATH when it has
// no '/'), the rest its arguments.
bool run_program(Process *process, const std::vector<std::string> &argv, const std::string &folder,
                 const std::string &display, const std::vector<std::string> &env = {});
// Waits at most timeout_ms for the program to end; true when it did (process->status set).
bool wait_exit(Process *process, int timeout_ms);
// SIGKILL to the program's process group, then reaps it.
void kill_program(Process *process);
// Whether the program's main thread sleeps in a timed wait (select, poll or nanosleep), as a
// program that polls for input does between looks; false while it runs, or when unknown. A
// launcher that waits for the program stands for it.
bool resting(const Process &process);
// Where each thread of a running process is, as gdb's backtraces show it: for the failure
// message of a program that did not end. A line saying why when gdb could not attach.
std::string thread_stacks(pid_t pid);
// Resident memory of a running program in kilobytes (VmRSS), -1 when unknown.
long resident_kb(const Process &process);
// Processor time used so far by the program (user + system), in clock ticks of /proc.
long cpu_ticks(const Process &process);

// Runs a short command (argv[0] found on PATH) against display with a time limit; returns its
// exit status, or -1 when it had to be killed. Its standard output goes to *output.
int run_command(const std::vector<std::string> &argv, const std::string &display, int timeout_ms,
                std::string *output = nullptr);

// Sleeps ms milliseconds.
void pause_ms(int ms);
// Milliseconds on a monotonic clock.
int64_t now_ms();

// Makes a folder and its parents.
void make_folders(const std::string &path);
// Removes whatever is at path and makes it again as an empty folder.
void empty_folder(const std::string &path);
// Copies a file; false when it cannot.
bool copy_file(const std::string &from, const std::string &to);
bool write_file(const std::string &path, const std::string &content);
bool file_exists(const std::string &path);
// The lines of a text, without their line ends; a last line without one counts too.
std::vector<std::string> lines_of(const std::string &text);
