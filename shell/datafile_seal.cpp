// The blocks.dat seal: one pass over the raw file, zlib's crc32 of all but its last 16 bytes.
#include "datafile_seal.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <zlib.h>

static void put_big_endian(uint32_t value, unsigned char *out) {
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void make_datafile_seal(uint32_t crc, uint32_t length, unsigned char seal[DATAFILE_SEAL_SIZE]) {
    memcpy(seal, DATAFILE_SEAL_MAGIC, 8);
    put_big_endian(crc, seal + 8);
    put_big_endian(length, seal + 12);
}

bool datafile_sealed(const char *path) {
    FILE *file = fopen(path, "rb");
    if (!file) return false;
    struct stat about;
    bool ok = fstat(fileno(file), &about) == 0 && S_ISREG(about.st_mode) &&
              about.st_size >= DATAFILE_SEAL_SIZE &&
              int64_t(about.st_size) - DATAFILE_SEAL_SIZE <= int64_t(UINT32_MAX);
    uLong crc = crc32(0L, Z_NULL, 0);
    long left = ok ? static_cast<long>(about.st_size) - DATAFILE_SEAL_SIZE : 0;
    const uint32_t length = static_cast<uint32_t>(left);
    static unsigned char chunk[65536];
    while (ok && left > 0) {
        size_t want = left < static_cast<long>(sizeof chunk) ? left : sizeof chunk;
        size_t got = fread(chunk, 1, want, file);
        if (got != want) ok = false;
        crc = crc32(crc, chunk, static_cast<uInt>(got));
        left -= static_cast<long>(got);
    }
    unsigned char stored[DATAFILE_SEAL_SIZE + 1];
    // One byte more than the trailer is asked for: a file that grew since fstat is not the one
    // that was sealed.
    ok = ok && fread(stored, 1, sizeof stored, file) == DATAFILE_SEAL_SIZE && !ferror(file);
    fclose(file);
    if (!ok) return false;
    unsigned char expected[DATAFILE_SEAL_SIZE];
    make_datafile_seal(static_cast<uint32_t>(crc), length, expected);
    return memcmp(stored, expected, DATAFILE_SEAL_SIZE) == 0;
}
