// The shell's services on Linux: the launcher's folder, POSIX files and signals.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "shell.h"

void enter_datafile_folder() {}

const char *datafile_place() { return "the working directory"; }

const char *enter_player_folder() { return nullptr; }

bool file_to_disk(FILE *file) { return fsync(fileno(file)) == 0; }

// rename replaces the target in one step, within one file system.
bool replace_file(const char *from, const char *to) { return rename(from, to) == 0; }

// Storing to a lock-free atomic is all a signal handler may safely do here.
static_assert(std::atomic<bool>::is_always_lock_free, "close_requested must be signal-safe");
static void end_signal_received(int) { close_requested = true; }

// A log-out, kill or Ctrl+C ends the game as the close button does, so the table is saved.
// The library's start-up catches SIGTERM and SIGINT itself (with SIGQUIT and the fault signals)
// to end the program at once; these replace its two, so they must come after it.
void catch_end_requests() {
    struct sigaction action = {};
    action.sa_handler = end_signal_received;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
