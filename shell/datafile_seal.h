// The seal on blocks.dat: a trailer the build appends, checked at start-up before the library's
// loader, which crashes on many damaged files and takes some others without a word.
#pragma once
#include <cstdint>

// The trailer is the last 16 bytes of the file, after the library's packfile (whose loader reads
// only the objects it counts and never looks past them):
//   8 bytes  "SSwpSeal"
//   4 bytes  zlib crc32 of every byte before the trailer, most significant byte first
//   4 bytes  the number of those bytes, most significant byte first
constexpr int DATAFILE_SEAL_SIZE = 16;
constexpr char DATAFILE_SEAL_MAGIC[] = "SSwpSeal";

// The trailer that seals `length` bytes whose crc32 is `crc`.
void make_datafile_seal(uint32_t crc, uint32_t length, unsigned char seal[DATAFILE_SEAL_SIZE]);

// True when the file at path ends with the trailer that seals exactly the bytes before it.
bool datafile_sealed(const char *path);
