// Fuzz target for the "scores" reader: any bytes load without fault, the table they give saves as
// 20 lines of at most 19 bytes each, and loading that file again gives the same table.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "scores/scores.h"

static std::string read_back(const char *path) {
    std::string text;
    FILE *file = fopen(path, "rb");
    if (!file) return text;
    for (int c; (c = fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    fclose(file);
    return text;
}

static void write_bytes(const char *path, const uint8_t *data, size_t size) {
    FILE *file = fopen(path, "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror(path);
        abort();
    }
}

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
    // A folder of its own under TMPDIR (run.sh points it at memory: every input is a file).
    const char *temporary = getenv("TMPDIR");
    std::string folder =
        std::string(temporary ? temporary : "/tmp") + "/stackswap-scores-fuzz-XXXXXX";
    if (!mkdtemp(&folder[0]) || chdir(folder.c_str()) != 0) {
        perror(folder.c_str());
        abort();
    }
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
    std::string saved = read_back("scores");
    int lines = 0;
    size_t length = 0;
    for (char c : saved) {
        if (c == '\n') {
            lines++;
            length = 0;
        } else {
            expect(c != '\0', "a NUL byte in the saved file");
            expect(++length <= SCORE_FIELD - 1, "a saved line is longer than 19 bytes");
        }
    }
    expect(lines == 2 * SCORE_ROWS && !saved.empty() && saved.back() == '\n',
           "the saved file is not 20 lines");

    memset(&score_table, 'y', sizeof score_table);
    load_scores();
    expect(same_table(loaded, score_table), "the saved table loads back differently");
    return 0;
}
