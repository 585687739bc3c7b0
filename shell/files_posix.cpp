// Files on Linux and other POSIX systems: the player's settings file, the launcher's folders,
// files read only when they are what they claim, and files replaced whole under a lock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell.h"
#include "system.h"

std::string player_settings_file() {
    // Where the library looks when nothing is beside the program; XDG_CONFIG_HOME it never reads.
    const char *home = getenv("HOME");
    return home && *home ? std::string(home) + "/.allegrorc" : std::string();
}

std::string shipped_settings_file() { return std::string(); }

void enter_datafile_folder() {}

// The program's own folder, through the kernel's link to the running file.
static std::string program_folder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string whole(path, static_cast<size_t>(length));
    return whole.substr(0, whole.find_last_of('/'));
}

std::string datafile_path() {
    std::string folder = program_folder();
    std::string beside = folder + "/blocks.dat";
    if (access(beside.c_str(), F_OK) == 0) return beside;
    return folder + "/" STACKSWAP_DATA_FROM_PROGRAMS "/blocks.dat";
}

std::string datafile_place() {
    std::string path = datafile_path();
    return path.substr(0, path.find_last_of('/'));
}

const char *enter_player_folder() { return nullptr; }

bool file_to_disk(FILE *file) { return fsync(fileno(file)) == 0; }

// The folder of path, as open() takes it.
static std::string folder_of(const char *path) {
    std::string whole = path;
    size_t slash = whole.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : whole.substr(0, slash);
}

// rename replaces the target in one step, within one file system; the folder's sync then keeps
// the new name through a power cut. A folder that cannot be synced (some file systems refuse)
// changes nothing: the file is in place by then, and the old one is gone.
bool replace_file(const char *from, const char *to) {
    if (rename(from, to) != 0) return false;
    int folder = open(folder_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

std::string new_file_name(const char *target, int attempt) {
    return std::string(target) + ".new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// O_EXCL never opens what is there, a link included: a planted link is never written through.
FILE *create_new_file(const char *target, std::string *name) {
    for (int attempt = 0; attempt < NEW_FILE_ATTEMPTS; attempt++) {
        *name = new_file_name(target, attempt);
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE *file = fdopen(fd, "wb");
        if (file == nullptr) {
            int error = errno;
            close(fd);
            remove(name->c_str());
            errno = error;
        }
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

// The names of every process: target.new-<pid>-<attempt>.
void remove_new_files(const char *target) {
    std::string folder = folder_of(target);
    std::string whole = target;
    std::string prefix = whole.substr(whole.find_last_of('/') + 1) + ".new-";
    DIR *listing = opendir(folder.c_str());
    if (listing == nullptr) return;
    while (dirent *entry = readdir(listing))
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            unlinkat(dirfd(listing), entry->d_name, 0);
    closedir(listing);
}

// The folder itself is the lock: flock works on a folder, and no lock file is left behind.
intptr_t lock_file(const char *target) {
    int folder = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    while (flock(folder, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // A file system without locks (some network ones refuse them on a folder) saves without
        // the lock rather than not at all.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EBADF || errno == EINVAL) break;
        int error = errno;
        close(folder);
        errno = error;
        return -1;
    }
    return folder;
}

void unlock_file(intptr_t lock) {
    if (lock >= 0) close(static_cast<int>(lock)); // closing lets go of the flock
}

// O_NONBLOCK: opening a named pipe must not wait for a writer.
FileRead read_regular_file(const char *path, size_t limit, std::string *text) {
    text->clear();
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FILE_MISSING : FILE_UNREADABLE;
    struct stat facts;
    FileRead result = FILE_READ;
    if (fstat(fd, &facts) != 0 || S_ISDIR(facts.st_mode)) {
        result = FILE_UNREADABLE;
    } else if (!S_ISREG(facts.st_mode)) {
        result = FILE_NOT_REGULAR;
    } else if (static_cast<unsigned long long>(facts.st_size) > limit) {
        result = FILE_TOO_LARGE;
    } else {
        char buffer[4096];
        ssize_t n;
        // Read up to the limit and no further, should the file grow while it is read.
        while (text->size() <= limit && (n = read(fd, buffer, sizeof buffer)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                result = FILE_UNREADABLE;
                break;
            }
            text->append(buffer, static_cast<size_t>(n));
        }
        if (result == FILE_READ && text->size() > limit) result = FILE_TOO_LARGE;
    }
    close(fd);
    if (result != FILE_READ) text->clear();
    return result;
}
