// stackswap-seal FILE: seals a datafile for the game, as the build does after packing blocks.dat.
// Run it again after editing blocks.dat with the library's dat tool, which drops the seal.
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "shell/datafile_seal.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: stackswap-seal FILE\n");
        return 2;
    }
    const char *path = argv[1];
    if (datafile_sealed(path)) {
        printf("%s is sealed already\n", path);
        return 0;
    }
    FILE *file = fopen(path, "r+b");
    if (!file) {
        perror(path);
        return 1;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (ferror(file)) {
        perror(path);
        fclose(file);
        return 1;
    }
    // A stale trailer (the file was changed after sealing) is replaced, not sealed in as data.
    size_t length = bytes.size();
    if (length >= DATAFILE_SEAL_SIZE &&
        memcmp(bytes.data() + length - DATAFILE_SEAL_SIZE, DATAFILE_SEAL_MAGIC, 8) == 0)
        length -= DATAFILE_SEAL_SIZE;
    if (length > 0xffffffffUL) {
        fprintf(stderr, "%s: too large to seal\n", path);
        fclose(file);
        return 1;
    }
    uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(length));
    unsigned char seal[DATAFILE_SEAL_SIZE];
    make_datafile_seal(static_cast<uint32_t>(crc), static_cast<uint32_t>(length), seal);
    bool written = fseek(file, static_cast<long>(length), SEEK_SET) == 0 &&
                   fwrite(seal, 1, sizeof seal, file) == sizeof seal;
    if (fclose(file) != 0 || !written || !datafile_sealed(path)) {
        fprintf(stderr, "%s: the seal could not be written\n", path);
        return 1;
    }
    printf("%s sealed\n", path);
    return 0;
}
