// File handling both fuzz targets share: each input goes through a real file, in a folder of the
// target's own.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline void write_bytes(const char *path, const void *data, size_t size) {
    FILE *file = fopen(path, "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror(path);
        abort();
    }
}

// The whole file, or "" when it cannot be read.
inline std::string read_bytes(const char *path) {
    std::string text;
    FILE *file = fopen(path, "rb");
    if (!file) return text;
    for (int c; (c = fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    fclose(file);
    return text;
}

// Makes a fresh folder under TMPDIR (run.sh points it at memory: every input is a file) and
// enters it; aborts when it cannot.
inline void enter_own_folder(const char *name) {
    const char *temporary = getenv("TMPDIR");
    std::string folder = std::string(temporary ? temporary : "/tmp") + "/" + name + "-XXXXXX";
    if (!mkdtemp(&folder[0]) || chdir(folder.c_str()) != 0) {
        perror(folder.c_str());
        abort();
    }
}
