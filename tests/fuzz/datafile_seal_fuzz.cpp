// Fuzz target for the blocks.dat gate: any bytes are refused or accepted without fault, leak or
// hang, and every file it accepts is refused again after any small damage.
//
// What an accepted file is: the crc32 in the trailer is not a secret, so the fuzzer's comparison
// tracing can copy the computed value into its input and forge a seal on bytes that are not the
// build's blocks.dat. The seal guards against damage, not against a file made to pass it, so this
// target does not ask that only the real file pass, and does not hand forged files to the
// library's loader (which crashes on many of them). It asks what the game relies on: whatever
// passes, a flipped bit, a burst of changed bytes, a cut or an appended byte makes it fail.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_files.h"
#include "shell/datafile_seal.h"

static std::string real_datafile; // the build's blocks.dat, when STACKSWAP_BLOCKS_DAT names it
static long accepted, forged;

static bool passes(const std::string &bytes) {
    write_bytes("blocks.dat", bytes.data(), bytes.size());
    return datafile_sealed("blocks.dat");
}

static void must_fail(const std::string &bytes, const char *damage, size_t at) {
    if (!passes(bytes)) return;
    fprintf(stderr, "datafile fuzz: an accepted file still passes after %s at %zu\n", damage, at);
    abort();
}

static void report() {
    fprintf(stderr, "datafile fuzz: %ld inputs passed the gate, %ld of them with a forged seal\n",
            accepted, forged);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (const char *path = getenv("STACKSWAP_BLOCKS_DAT")) {
        real_datafile = read_bytes(path);
    }
    enter_own_folder("stackswap-seal-fuzz");
    atexit(report);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (!passes(bytes)) return 0;
    accepted++;
    if (real_datafile.empty() || bytes != real_datafile) forged++;
    // The places to damage: both ends, the trailer, and a few spread by the input's own bytes.
    size_t places[12] = {0, size - 1, size - DATAFILE_SEAL_SIZE, size - 8, size - 4, size / 2};
    for (int i = 6; i < 12; i++)
        places[i] = (places[i - 1] * 31 + static_cast<unsigned char>(bytes[places[i - 1]])) % size;
    for (size_t at : places) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
        must_fail(damaged, "a bit flip", at);
        // Up to 32 bits in a row: the widest burst a crc32 is sure to catch.
        damaged = bytes;
        for (size_t i = at; i < at + 4 && i < size; i++)
            damaged[i] = static_cast<char>(~damaged[i]);
        must_fail(damaged, "a burst of changed bytes", at);
    }
    must_fail(bytes.substr(0, size - 1), "a cut of one byte", size - 1);
    must_fail(bytes + '\0', "an appended byte", size);
    return 0;
}
