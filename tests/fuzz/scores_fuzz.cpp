// Fuzz target for the "scores" reader: any bytes load without fault, the table they give saves as
// 20 lines of at most 19 bytes each, and loading that file again gives the same table.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_files.h"
#include "scores/scores.h"
#include "tests/support/saved_table.h"

static bool same_table(const ScoreTable &a, const ScoreTable &b) {
    for (int row = 0; row < SCORE_ROWS; row++)
        if (strcmp(a.names[row], b.names[row]) != 0 ||
            strcmp(a.score_texts[row], b.score_texts[row]) != 0)
            return false;
    return true;
}

static void expect(bool holds, const char *what) {
    if (holds) return;
    fprintf(stderr, "scores fuzz: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The reader uses the library's packfiles and text routines; no display is needed for them.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    enter_own_folder("stackswap-scores-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    write_bytes("scores", data, size);
    // Left over from the last input, so that a field the reader fails to set shows as a change.
    memset(&score_table, 'x', sizeof score_table);
    load_scores();
    for (int row = 0; row < SCORE_ROWS; row++)
        expect(memchr(score_table.names[row], '\0', SCORE_FIELD) &&
                   memchr(score_table.score_texts[row], '\0', SCORE_FIELD),
               "a loaded field is not terminated within its 20 bytes");
    ScoreTable loaded = score_table;

    expect(save_scores() == nullptr, "the table could not be saved");
    std::string fault = saved_table_fault(read_bytes("scores"));
    expect(fault.empty(), fault.c_str());

    memset(&score_table, 'y', sizeof score_table);
    load_scores();
    expect(same_table(loaded, score_table), "the saved table loads back differently");
    return 0;
}
