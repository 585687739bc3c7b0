// Files on Linux and other POSIX systems: the player's settings file, the launcher's folders,
// and files replaced whole.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "shell.h"
#include "system.h"

std::string player_settings_file() {
    // Where the library looks when nothing is beside the program; XDG_CONFIG_HOME it never reads.
    const char *home = getenv("HOME");
    return home && *home ? std::string(home) + "/.allegrorc" : std::string();
}

void enter_datafile_folder() {}

const char *datafile_place() { return "the working directory"; }

const char *enter_player_folder() { return nullptr; }

bool file_to_disk(FILE *file) { return fsync(fileno(file)) == 0; }

// rename replaces the target in one step, within one file system.
bool replace_file(const char *from, const char *to) { return rename(from, to) == 0; }
