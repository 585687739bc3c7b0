// The file steps of a save, which the scores call: under the lock of the target's table, a
// temporary file beside the target, synced to the disk and renamed over the target in one step;
// and a careful read of what is there. One file per system: files_posix.cpp, files_windows.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Makes sure that what was written to file, and flushed from its buffer, has reached the disk;
// false with errno set when it cannot.
bool file_to_disk(FILE *file);
// Renames the file at path from over the file at path to in one step, so that a crash leaves one
// or the other whole, and makes the rename reach the disk; false with errno set when it cannot.
bool replace_file(const char *from, const char *to);

// The paths a temporary file beside target may take, tried in the order of attempt (0 up to
// NEW_FILE_ATTEMPTS - 1); each is unique to this process.
constexpr int NEW_FILE_ATTEMPTS = 8;
std::string new_file_name(const char *target, int attempt);
// Makes a temporary file for writing beside target, at the first of its paths that is free: never
// an existing file and never through a link, readable by its owner alone. *name gets the path
// tried last; null with errno set when no file could be made.
FILE *create_new_file(const char *target, std::string *name);
// Removes the temporary files beside target that any program left (a save that died before its
// rename), links removed and never followed. Call it holding target's lock.
void remove_new_files(const char *target);

// Waits until this program alone holds the lock of target's table, which every program saving
// beside target takes (the folder on Linux, target.lock on Windows). A handle for unlock_file, or
// -1 with errno set when the lock cannot be had.
intptr_t lock_file(const char *target);
void unlock_file(intptr_t lock);

// What read_regular_file found.
enum FileRead {
    FILE_READ,        // *text holds the whole file
    FILE_MISSING,     // no file of that name
    FILE_NOT_REGULAR, // a named pipe, a device: nothing that holds a file's bytes
    FILE_TOO_LARGE,   // more bytes than the limit
    FILE_UNREADABLE,  // a folder, no permission, or a read error
};
// Reads the whole file at path when it is a regular file of at most limit bytes, without ever
// waiting on what it is not (a pipe with no writer, an endless device). *text is empty unless
// the result is FILE_READ.
FileRead read_regular_file(const char *path, size_t limit, std::string *text);
