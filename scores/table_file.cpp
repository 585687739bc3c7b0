// The table's file "scores": read once at start-up, replaced whole at the end of the run.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fields.h"
#include "scores.h"
#include "shell/shell.h"

ScoreTable score_table;
void (*after_scores_written)() = nullptr;

static const char SCORES_FILE[] = "scores";
// Beside "scores", so that putting it in place never crosses file systems.
static const char NEW_SCORES_FILE[] = "scores.tmp";

// The library's own file writer drops write errors (a full disk saves "successfully"), so the
// save writes through stdio beneath a packfile of its own and keeps the first failure.
struct SaveStream {
    FILE *file;
    int error; // errno of the first failure; 0 while all is well
};

static void note_failure(SaveStream *stream) {
    if (stream->error == 0) stream->error = errno != 0 ? errno : EIO;
}

static int save_putc(int c, void *userdata) {
    SaveStream *stream = static_cast<SaveStream *>(userdata);
    if (putc(c, stream->file) != EOF) return c;
    note_failure(stream);
    return EOF;
}

static long save_fwrite(const void *bytes, long count, void *userdata) {
    SaveStream *stream = static_cast<SaveStream *>(userdata);
    long written = static_cast<long>(fwrite(bytes, 1, count, stream->file));
    if (written != count) note_failure(stream);
    return written;
}

// Flushes and syncs before closing: only a file that reached the disk may replace the old one.
static int save_fclose(void *userdata) {
    SaveStream *stream = static_cast<SaveStream *>(userdata);
    if (fflush(stream->file) != 0) note_failure(stream);
    if (!file_to_disk(stream->file)) note_failure(stream);
    if (fclose(stream->file) != 0) note_failure(stream);
    return stream->error != 0 ? EOF : 0;
}

static int save_getc(void *) { return EOF; }
static int save_ungetc(int, void *) { return EOF; }
static long save_fread(void *, long, void *) { return 0; }
static int save_fseek(void *, int) { return -1; }
static int save_feof(void *) { return 0; }
static int save_ferror(void *userdata) { return static_cast<SaveStream *>(userdata)->error != 0; }

static const PACKFILE_VTABLE save_vtable = {save_fclose, save_getc, save_ungetc,
                                            save_fread,  save_putc, save_fwrite,
                                            save_fseek,  save_feof, save_ferror};

static const char *save_failure(const char *what, int error) {
    static char why[256];
    snprintf(why, sizeof why,
             "StackSwap could not save the high scores: %s (%s), so \"%s\" was left as it was.",
             what, strerror(error), SCORES_FILE);
    return why;
}

// A field holds the file's own bytes (see keep_file_bytes), not the library's text format, whose
// converter in pack_fputs never returns on some of them (a 0xff byte): they go out as they are.
static void write_line(PACKFILE *file, const char *field) {
    char text[SCORE_FIELD];
    copy_field(text, field);
    pack_fwrite(text, static_cast<long>(strlen(text)), file);
    pack_putc('\n', file);
}

// Writes the 20 lines to the new file and only then puts it in the place of "scores".
static const char *write_table(const ScoreTable &table) {
    errno = 0;
    // Binary: the same bytes on every system.
    SaveStream stream = {fopen(NEW_SCORES_FILE, "wb"), 0};
    if (stream.file == nullptr)
        return save_failure("\"scores.tmp\" could not be created", errno != 0 ? errno : EIO);
    PACKFILE *file = pack_fopen_vtable(&save_vtable, &stream);
    if (file == nullptr) {
        fclose(stream.file);
        remove(NEW_SCORES_FILE);
        return save_failure("\"scores.tmp\" could not be written", ENOMEM);
    }
    for (int row = 0; row < SCORE_ROWS; row++) {
        write_line(file, table.names[row]);
        write_line(file, table.score_texts[row]);
    }
    pack_fclose(file);
    if (stream.error != 0) {
        remove(NEW_SCORES_FILE);
        return save_failure("\"scores.tmp\" could not be written", stream.error);
    }
    if (after_scores_written) after_scores_written();
    if (!replace_file(NEW_SCORES_FILE, SCORES_FILE)) {
        int error = errno;
        remove(NEW_SCORES_FILE);
        return save_failure("\"scores\" could not be replaced", error);
    }
    return nullptr;
}

const char *save_scores() { return write_table(score_table); }

static void skip_rest_of_line(PACKFILE *file) {
    int c;
    do
        c = pack_getc(file);
    while (c != EOF && c != '\n' && c != '\r');
    if (c == '\r') {
        c = pack_getc(file);
        if (c != '\n' && c != EOF) pack_ungetc(c, file);
    }
}

// The line reader widens every byte above 127 into a character of the library's text format
// (two bytes in UTF-8); put the file's own bytes back, so that a load and a save change nothing.
static void keep_file_bytes(char field[SCORE_FIELD]) {
    char bytes[SCORE_FIELD];
    int count = 0;
    for (const char *p = field; ugetc(p) != 0 && count < SCORE_FIELD - 1; p += uwidth(p))
        bytes[count++] = static_cast<char>(ugetc(p));
    bytes[count] = '\0';
    memcpy(field, bytes, count + 1);
}

// One line into a field: at most 19 bytes kept and never the line end. The rest of a longer
// line is skipped, so one overlong line cannot shift every row after it.
static void read_field(PACKFILE *file, char field[SCORE_FIELD]) {
    field[0] = '\0';
    // A null result with data left and no error means the line did not fit.
    if (pack_fgets(field, SCORE_FIELD, file) == nullptr && !pack_feof(file) && !pack_ferror(file))
        skip_rest_of_line(file);
    field[SCORE_FIELD - 1] = '\0';
    keep_file_bytes(field);
}

static void write_default_file() {
    ScoreTable defaults = {};
    for (int row = 0; row < SCORE_ROWS; row++) {
        strcpy(defaults.names[row], "Quorvandel");
        snprintf(defaults.score_texts[row], SCORE_FIELD, "%i", 0);
    }
    // A failure here leaves the table empty; the save at the end tries again and reports it.
    write_table(defaults);
}

void load_scores() {
    if (!exists(SCORES_FILE)) write_default_file();
    if (!exists(SCORES_FILE)) return;
    PACKFILE *file = pack_fopen(SCORES_FILE, "r");
    if (file == nullptr) return;
    for (int row = 0; row < SCORE_ROWS; row++) {
        read_field(file, score_table.names[row]);
        read_field(file, score_table.score_texts[row]);
    }
    pack_fclose(file);
}
