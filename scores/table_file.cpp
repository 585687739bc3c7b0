// The table's file "scores": read at start-up, and at each save read again under the table's
// lock, so that the entries of this run go into the file as it is then.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fields.h"
#include "scores.h"
#include "shell/files.h"

ScoreTable score_table;
void (*after_scores_file_made)(FILE *) = nullptr;
void (*after_scores_written)() = nullptr;

static const char SCORES_FILE[] = "scores";
// A table is 20 short lines, and one edited by hand may have long ones; anything larger is no
// table of ours, and would only cost memory.
static const size_t SCORES_FILE_LIMIT = 1 << 20; // bytes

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
    static char why[400];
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

// Writes the 20 lines to a temporary file beside "scores" and only then renames it over
// "scores". Null, or the sentence saying what failed.
static const char *write_table(const ScoreTable &table) {
    errno = 0;
    std::string name;
    // Binary: the same bytes on every system.
    SaveStream stream = {create_new_file(SCORES_FILE, &name), 0};
    static char what[100];
    if (stream.file == nullptr) {
        snprintf(what, sizeof what, "\"%s\" could not be created", name.c_str());
        return save_failure(what, errno != 0 ? errno : EIO);
    }
    snprintf(what, sizeof what, "\"%s\" could not be written", name.c_str());
    if (after_scores_file_made) after_scores_file_made(stream.file);
    PACKFILE *file = pack_fopen_vtable(&save_vtable, &stream);
    if (file == nullptr) {
        fclose(stream.file);
        remove(name.c_str());
        return save_failure(what, ENOMEM);
    }
    for (int row = 0; row < SCORE_ROWS; row++) {
        write_line(file, table.names[row]);
        write_line(file, table.score_texts[row]);
    }
    pack_fclose(file);
    if (stream.error != 0) {
        remove(name.c_str());
        return save_failure(what, stream.error);
    }
    if (after_scores_written) after_scores_written();
    if (!replace_file(name.c_str(), SCORES_FILE)) {
        int error = errno;
        remove(name.c_str());
        return save_failure("\"scores\" could not be replaced", error);
    }
    return nullptr;
}

static const char *lock_failure(int error) {
    return save_failure("the table's lock could not be taken", error);
}

static bool read_table(const char *path, ScoreTable *table, FileRead *found);

const char *save_scores() {
    intptr_t lock = lock_file(SCORES_FILE);
    if (lock == -1) return lock_failure(errno != 0 ? errno : EIO);
    // No other save is under way: a new file there now is one a crashed save left behind.
    remove_new_files(SCORES_FILE);
    ScoreTable merged = score_table;
    FileRead found;
    if (read_table(SCORES_FILE, &merged, &found)) {
        for (const AddedScore &added : unsaved_scores) {
            int row = row_in_table(merged, added.score);
            if (row >= 0) insert_in_table(&merged, row, added.name, added.score);
        }
    }
    const char *failure = write_table(merged);
    unlock_file(lock);
    if (failure != nullptr) return failure;
    score_table = merged;
    unsaved_scores.clear();
    return nullptr;
}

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

// The file's bytes, read through the library's line reader from memory: the file was read whole
// at once, so that what it is (a pipe, a device) was checked before a byte was taken.
struct TextStream {
    const std::string *text;
    size_t at;
};

static int text_getc(void *userdata) {
    TextStream *stream = static_cast<TextStream *>(userdata);
    if (stream->at >= stream->text->size()) return EOF;
    return static_cast<unsigned char>((*stream->text)[stream->at++]);
}
// The line reader only puts back the byte it just took.
static int text_ungetc(int c, void *userdata) {
    TextStream *stream = static_cast<TextStream *>(userdata);
    if (stream->at == 0) return EOF;
    stream->at--;
    return c;
}
static long text_fread(void *bytes, long count, void *userdata) {
    TextStream *stream = static_cast<TextStream *>(userdata);
    size_t left = stream->text->size() - stream->at;
    size_t n = count < 0                           ? 0
               : static_cast<size_t>(count) < left ? static_cast<size_t>(count)
                                                   : left;
    memcpy(bytes, stream->text->data() + stream->at, n);
    stream->at += n;
    return static_cast<long>(n);
}
static int text_feof(void *userdata) {
    TextStream *stream = static_cast<TextStream *>(userdata);
    return stream->at >= stream->text->size();
}
static int text_fclose(void *) { return 0; }
static int text_putc(int, void *) { return EOF; }
static long text_fwrite(const void *, long, void *) { return 0; }
static int text_fseek(void *, int) { return -1; }
static int text_ferror(void *) { return 0; }

static const PACKFILE_VTABLE text_vtable = {text_fclose, text_getc, text_ungetc,
                                            text_fread,  text_putc, text_fwrite,
                                            text_fseek,  text_feof, text_ferror};

// Reads the file at path into table, when it is a regular file of a sane size. *found says what
// was there; false, with table unchanged, unless it was read.
static bool read_table(const char *path, ScoreTable *table, FileRead *found) {
    std::string text;
    *found = read_regular_file(path, SCORES_FILE_LIMIT, &text);
    if (*found != FILE_READ) return false;
    TextStream stream = {&text, 0};
    PACKFILE *file = pack_fopen_vtable(&text_vtable, &stream);
    if (file == nullptr) return false;
    ScoreTable read = {};
    for (int row = 0; row < SCORE_ROWS; row++) {
        read_field(file, read.names[row]);
        read_field(file, read.score_texts[row]);
    }
    pack_fclose(file);
    *table = read;
    return true;
}

static ScoreTable default_table() {
    ScoreTable defaults = {};
    for (int row = 0; row < SCORE_ROWS; row++) {
        strcpy(defaults.names[row], "Quorvandel");
        snprintf(defaults.score_texts[row], SCORE_FIELD, "%i", 0);
    }
    return defaults;
}

void load_scores() {
    FileRead found;
    if (read_table(SCORES_FILE, &score_table, &found)) return;
    if (found == FILE_MISSING) {
        // A failure here leaves the table empty; the save at the end tries again and reports it.
        intptr_t lock = lock_file(SCORES_FILE);
        if (lock == -1) return;
        // Another copy may have made it meanwhile: only a file still missing gets the default.
        if (!read_table(SCORES_FILE, &score_table, &found) && found == FILE_MISSING &&
            write_table(default_table()) == nullptr)
            read_table(SCORES_FILE, &score_table, &found);
        unlock_file(lock);
        return;
    }
    // What cannot be read at all stays out, as at first start; what is no table gives way to the
    // default one, which the next save writes in its place.
    if (found == FILE_UNREADABLE) {
        fprintf(stderr,
                "StackSwap: \"%s\" cannot be read, so the game goes on with an empty "
                "table.\n",
                SCORES_FILE);
        return;
    }
    fprintf(stderr, "StackSwap: \"%s\" is %s, so the game goes on with the default table.\n",
            SCORES_FILE,
            found == FILE_NOT_REGULAR ? "not a regular file" : "larger than any table");
    score_table = default_table();
}
