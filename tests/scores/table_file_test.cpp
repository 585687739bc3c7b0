// The "scores" file: first start, what odd files load as, the round trip, and saves that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "scores/scores.h"
#include "shell/files.h"
#include "shell/shell.h"
#include "support/test_allegro.h"

namespace fs = std::filesystem;

static void write_file(const char *path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

static std::string repeat(const std::string &text, int times) {
    std::string all;
    for (int i = 0; i < times; i++)
        all += text;
    return all;
}

// The names in the working folder, sorted.
static std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

static const std::vector<std::string> ONLY_SCORES = {"scores"};

// Every test runs in a fresh empty folder, with an empty table, no entry waiting to be saved and
// no save hook.
class ScoresFile : public testing::Test {
  protected:
    FreshWorkingFolder working; // made before SetUp, removed after TearDown
    void SetUp() override {
        score_table = {};
        unsaved_scores.clear();
        after_scores_file_made = nullptr;
        after_scores_written = nullptr;
    }
    void TearDown() override {
        after_scores_file_made = nullptr;
        after_scores_written = nullptr;
    }
};

TEST_F(ScoresFile, FirstStartWritesTheDefaultFileAndLoadsIt) {
    load_scores();
    EXPECT_EQ(read_file("scores"), repeat("Quorvandel\n0\n", 10));
    for (int row = 0; row < SCORE_ROWS; row++) {
        EXPECT_STREQ(score_table.names[row], "Quorvandel") << row;
        EXPECT_STREQ(score_table.score_texts[row], "0") << row;
    }
    EXPECT_FALSE(fs::exists("scores.tmp"));
    EXPECT_EQ(folder_names(), ONLY_SCORES) << "a new file was left behind";
}

struct LoadCase {
    const char *what;
    std::string file;
    std::vector<std::pair<std::string, std::string>> rows; // name, score text; the rest empty
};

TEST_F(ScoresFile, LoadKeepsAtMostNineteenBytesAndNoLineEnd) {
    const std::string nineteen = "ABCDEFGHIJKLMNOPQRS";
    const LoadCase cases[] = {
        {"empty file", "", {}},
        {"short file", "Ann\n120\nBob\n", {{"Ann", "120"}, {"Bob", ""}}},
        {"no final line end", "Ann\n120", {{"Ann", "120"}}},
        {"exactly 19",
         nineteen + "\n" + "1234567890123456789\nNext\n7\n",
         {{nineteen, "1234567890123456789"}, {"Next", "7"}}},
        {"longer lines are cut and the rows stay in step",
         nineteen + "TUVWXYZ\n42\nNext\n" + std::string(300, '9') + "\nLast\n1\n",
         {{nineteen, "42"}, {"Next", std::string(19, '9')}, {"Last", "1"}}},
        {"CR LF line ends", "Ann\r\n120\r\nBob\r\n5\r\n", {{"Ann", "120"}, {"Bob", "5"}}},
        {"CR line ends", "Ann\r120\rBob\r5\r", {{"Ann", "120"}, {"Bob", "5"}}},
        {"CR LF after a cut line", nineteen + "XX\r\n3\r\n", {{nineteen, "3"}}},
        {"text kept as written", "%s%n\n12abc\n  \n-7\n", {{"%s%n", "12abc"}, {"  ", "-7"}}},
        {"bytes above 127 kept as they are",
         "Jos\xc3\xa9\n\xe9\xff\n",
         {{"Jos\xc3\xa9", "\xe9\xff"}}},
        {"empty lines", "\n\nBob\n5\n", {{"", ""}, {"Bob", "5"}}},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("scores", c.file);
        score_table = {};
        load_scores();
        for (int row = 0; row < SCORE_ROWS; row++) {
            std::pair<std::string, std::string> want;
            if (row < static_cast<int>(c.rows.size())) want = c.rows[row];
            EXPECT_EQ(score_table.names[row], want.first) << "row " << row;
            EXPECT_EQ(score_table.score_texts[row], want.second) << "row " << row;
        }
        EXPECT_EQ(read_file("scores"), c.file) << "loading must not touch the file";
    }
}

TEST_F(ScoresFile, LoadThenSaveWritesTheSameTwentyTexts) {
    const std::string canonical = "%s%n\n12abc\nABCDEFGHIJKLMNOPQRS\n1234567890123456789\n\n\n"
                                  "Jos\xc3\xa9\n\xe9\n" +
                                  repeat("Quorvandel\n0\n", 6);
    const std::pair<std::string, std::string> cases[] = {
        {canonical, canonical},
        {"", repeat("\n", 20)},
        {"Ann\r\n120\r\n", "Ann\n120\n" + repeat("\n", 18)},
        // Bytes that are no UTF-8 at all: the library's text converter never returned on them.
        {"\xff\xfe\n\xff\n", "\xff\xfe\n\xff\n" + repeat("\n", 18)},
    };
    for (const auto &[file, saved] : cases) {
        SCOPED_TRACE(file);
        write_file("scores", file);
        score_table = {};
        load_scores();
        EXPECT_EQ(save_scores(), nullptr);
        EXPECT_EQ(read_file("scores"), saved);
        EXPECT_FALSE(fs::exists("scores.tmp"));
        EXPECT_EQ(folder_names(), ONLY_SCORES) << "a new file was left behind";
    }
}

TEST_F(ScoresFile, SaveWritesAFullFieldWholeAndNeverPastIt) {
    strcpy(score_table.names[0], "ABCDEFGHIJKLMNOPQRS");
    // A field that lost its terminator is still written as its 19 bytes and no more.
    memset(score_table.score_texts[0], '7', SCORE_FIELD);
    strcpy(score_table.names[1], "Bob");
    EXPECT_EQ(save_scores(), nullptr);
    EXPECT_EQ(read_file("scores"),
              "ABCDEFGHIJKLMNOPQRS\n" + std::string(19, '7') + "\nBob\n" + repeat("\n", 17));
}

TEST_F(ScoresFile, ADirectoryNamedScoresLeavesEverythingAsItWas) {
    ASSERT_TRUE(fs::create_directory("scores"));
    load_scores();
    for (int row = 0; row < SCORE_ROWS; row++) {
        EXPECT_STREQ(score_table.names[row], "");
        EXPECT_STREQ(score_table.score_texts[row], "");
    }

    strcpy(score_table.names[0], "Ann");
    strcpy(score_table.score_texts[0], "120");
    const char *failure = save_scores();
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(strstr(failure, "\"scores\""), nullptr) << failure;
    EXPECT_NE(strstr(failure, strerror(EISDIR)), nullptr) << failure;
    EXPECT_TRUE(fs::is_directory("scores"));
    EXPECT_TRUE(fs::is_empty("scores"));
    EXPECT_FALSE(fs::exists("scores.tmp"));
    EXPECT_EQ(folder_names(), ONLY_SCORES) << "a new file was left behind";
    EXPECT_STREQ(score_table.names[0], "Ann");
}

TEST_F(ScoresFile, AFullDiskLeavesTheOldFileWhole) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const std::string old = repeat("Old\n9\n", 10);
    write_file("scores", old);
    // The new file's writes land on a device that is always full.
    after_scores_file_made = [](FILE *file) {
        int full = open("/dev/full", O_WRONLY);
        dup2(full, fileno(file));
        close(full);
    };
    strcpy(score_table.names[0], "Ann");
    const char *failure = save_scores();
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(strstr(failure, ("\"" + new_file_name("scores", 0) + "\"").c_str()), nullptr)
        << failure;
    EXPECT_NE(strstr(failure, strerror(ENOSPC)), nullptr) << failure;
    EXPECT_EQ(read_file("scores"), old);
    EXPECT_FALSE(fs::exists(fs::symlink_status("scores.tmp")));
    EXPECT_EQ(folder_names(), ONLY_SCORES) << "a new file was left behind";
}

TEST_F(ScoresFile, ASaveCutShortBeforeTheRenameLeavesTheOldFileWhole) {
    // Ten empty rows: the entry below takes the first, and the rest stay empty.
    const std::string old = repeat("\n", 20);
    write_file("scores", old);
    load_scores();
    insert_score(table_row_for(120), "Ann", 120);
    // The process dies the moment the new file is complete.
    after_scores_written = [] { _exit(0); };
    EXPECT_EXIT(save_scores(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file("scores"), old);
    // The dead process's own new file, the one name beside "scores".
    std::vector<std::string> names = folder_names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(read_file(names[1].c_str()), "Ann\n120\n" + repeat("\n", 18))
        << "the new file is written in full before it is put in place";

    // The next run's save goes through despite the stale new file.
    after_scores_written = nullptr;
    EXPECT_EQ(save_scores(), nullptr);
    EXPECT_EQ(read_file("scores"), "Ann\n120\n" + repeat("\n", 18));
    EXPECT_FALSE(fs::exists("scores.tmp"));
    EXPECT_EQ(folder_names(), ONLY_SCORES) << "the stale new file was left";
}

TEST_F(ScoresFile, ASaveIntoAFolderThatIsGoneFailsWithItsReason) {
    const fs::path gone = working.folder / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    const char *failure = save_scores();
    fs::current_path(working.folder);
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(strstr(failure, ("\"" + new_file_name("scores", 0) + "\"").c_str()), nullptr)
        << failure;
    EXPECT_NE(strstr(failure, strerror(ENOENT)), nullptr) << failure;
}

// Random bytes, rich in line ends, NULs and bytes above 127.
static std::string random_file(std::mt19937 &random) {
    static const char common[] = {'\n', '\r', '\0', 'a', '7', '%', ' '};
    std::uniform_int_distribution<int> length(0, 700), kind(0, 3), byte(0, 255),
        pick(0, sizeof common - 1);
    std::string bytes(length(random), '\0');
    for (char &b : bytes)
        b = static_cast<char>(kind(random) == 0 ? byte(random) : common[pick(random)]);
    return bytes;
}

TEST_F(ScoresFile, RandomBytesLoadSafelyAndSaveToAStableTable) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 300; round++) {
        const std::string file = random_file(random);
        SCOPED_TRACE(testing::Message() << "round " << round);
        write_file("scores", file);
        load_scores();
        ScoreTable loaded = score_table;
        for (int row = 0; row < SCORE_ROWS; row++) {
            for (const char *field : {loaded.names[row], loaded.score_texts[row]}) {
                ASSERT_NE(memchr(field, '\0', SCORE_FIELD), nullptr);
                EXPECT_EQ(strpbrk(field, "\r\n"), nullptr);
            }
        }
        // Saved and loaded again, the same texts come back.
        ASSERT_EQ(save_scores(), nullptr);
        load_scores();
        for (int row = 0; row < SCORE_ROWS; row++) {
            ASSERT_STREQ(score_table.names[row], loaded.names[row]) << row;
            ASSERT_STREQ(score_table.score_texts[row], loaded.score_texts[row]) << row;
        }
        // Drawing them is safe too: the table screen returns at once on a closed window.
        close_requested = true;
        show_high_scores();
        close_requested = false;
    }
}

// What each of two copies of the game does between its start (both load the same file) and its
// save, in the order of the saves.
struct TwoCopies {
    const char *what;
    std::vector<std::pair<std::string, int32_t>> first, second; // names entered, with scores
    std::string file;                                           // after both saves
};

TEST_F(ScoresFile, ASecondCopysSaveKeepsTheFirstCopysNames) {
    const std::string five_rows = "Cy\n900\nDi\n700\nEd\n500\nFo\n300\nGu\n100\n";
    const TwoCopies cases[] = {
        {"the second leaves without a name",
         {{"Ann", 600}},
         {},
         "Cy\n900\nDi\n700\nAnn\n600\n"
         "Ed\n500\nFo\n300\nGu\n100\n"},
        {"both enter a name",
         {{"Ann", 600}},
         {{"Bob", 200}},
         "Cy\n900\nDi\n700\nAnn\n600\n"
         "Ed\n500\nFo\n300\nBob\n200\n"
         "Gu\n100\n"},
        {"an equal score goes above the first copy's",
         {{"Ann", 500}},
         {{"Bob", 500}},
         "Cy\n900\nDi\n700\nBob\n500\nAnn\n500\nEd\n500\nFo\n300\nGu\n100\n"},
        {"two each, in the order entered",
         {{"Ann", 50}, {"Al", 950}},
         {{"Bob", 800}, {"Bea", 0}},
         "Al\n950\nCy\n900\nBob\n800\nDi\n700\nEd\n500\nFo\n300\nGu\n100\nAnn\n50\nBea\n0\n"},
    };
    for (const TwoCopies &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("scores", five_rows);
        load_scores();
        const ScoreTable at_start = score_table;
        for (const auto &[name, score] : c.first)
            insert_score(table_row_for(score), name.c_str(), score);
        ASSERT_EQ(save_scores(), nullptr);
        // The second copy has known only the file as it was at the start.
        score_table = at_start;
        unsaved_scores.clear();
        for (const auto &[name, score] : c.second)
            insert_score(table_row_for(score), name.c_str(), score);
        ASSERT_EQ(save_scores(), nullptr);
        std::string rows = c.file;
        for (size_t lines = std::count(rows.begin(), rows.end(), '\n'); lines < 20; lines++)
            rows += "\n";
        EXPECT_EQ(read_file("scores"), rows);
        // The second copy shows what it saved, the first copy's names with its own.
        ScoreTable shown = score_table;
        load_scores();
        EXPECT_EQ(memcmp(&shown, &score_table, sizeof shown), 0);
        // Saved entries go in once: another save changes nothing.
        ASSERT_EQ(save_scores(), nullptr);
        EXPECT_EQ(read_file("scores"), rows);
        unsaved_scores.clear();
    }
}

// A child that saves one entry the moment the parent says go; its status says whether the save
// went through.
static pid_t saver(const char *name, int32_t score, int go, void (*written)()) {
    pid_t child = fork();
    if (child != 0) return child;
    char byte;
    if (read(go, &byte, 1) != 1) _exit(3);
    after_scores_written = written;
    insert_score(table_row_for(score), name, score);
    _exit(save_scores() == nullptr ? 0 : 1);
}

static int wait_status(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Told by the first saver, once its new file is complete: the second starts its save then.
static int second_go = -1;

TEST_F(ScoresFile, TwoSavesAtTheSameMomentKeepBothNames) {
    write_file("scores", repeat("Quorvandel\n0\n", 10));
    load_scores();
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        write_file("scores", repeat("Quorvandel\n0\n", 10));
        int first[2], second[2];
        ASSERT_EQ(pipe(first), 0);
        ASSERT_EQ(pipe(second), 0);
        second_go = second[1];
        // In even rounds the second save starts while the first holds its new file unrenamed,
        // and is given half a second to get in the way; in odd ones both start at once.
        void (*hold)() = nullptr;
        if (round % 2 == 0)
            hold = [] {
                if (write(second_go, "g", 1) != 1) _exit(4);
                poll(nullptr, 0, 500);
            };
        pid_t ann = saver("Ann", 300, first[0], hold);
        pid_t bob = saver("Bob", 200, second[0], nullptr);
        ASSERT_EQ(write(first[1], "g", 1), 1);
        if (round % 2 != 0) {
            ASSERT_EQ(write(second[1], "g", 1), 1);
        }
        EXPECT_EQ(wait_status(ann), 0);
        EXPECT_EQ(wait_status(bob), 0);
        for (int fd : {first[0], first[1], second[0], second[1]})
            close(fd);
        EXPECT_EQ(read_file("scores"), "Ann\n300\nBob\n200\n" + repeat("Quorvandel\n0\n", 8));
        EXPECT_EQ(folder_names(), ONLY_SCORES) << "a new file was left behind";
    }
}

TEST_F(ScoresFile, ALinkPlantedAtANewFileNameIsNeverWrittenThrough) {
    const std::string precious = "not the game's\n";
    write_file("elsewhere", precious);
    // Every name the save could write, and scores.tmp, which a save writing to a fixed name would
    // take.
    std::vector<std::string> names = {"scores.tmp"};
    for (int attempt = 0; attempt < NEW_FILE_ATTEMPTS; attempt++)
        names.push_back(new_file_name("scores", attempt));
    for (const std::string &name : names)
        fs::create_symlink(working.folder / "elsewhere", name);
    insert_score(0, "Ann", 120);
    ASSERT_EQ(save_scores(), nullptr);
    EXPECT_EQ(read_file("elsewhere"), precious);
    EXPECT_EQ(read_file("scores"), "Ann\n120\n" + repeat("\n", 18));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("scores")));
    EXPECT_EQ(fs::status("scores").permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST_F(ScoresFile, WhatIsNoRegularFileOfASaneSizeGivesTheDefaultTableAndSaysSo) {
    const std::string defaults = repeat("Quorvandel\n0\n", 10);
    const struct {
        const char *what;
        std::function<void()> lay;
        const char *said;
    } cases[] = {
        {"a named pipe", [] { ASSERT_EQ(mkfifo("scores", 0600), 0); }, "not a regular file"},
        {"an endless device", [] { fs::create_symlink("/dev/zero", "scores"); },
         "not a regular file"},
        {"a file of 2 MiB",
         [] { fs::resize_file((write_file("scores", "Ann\n5\n"), "scores"), 2 << 20); },
         "larger than any table"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("scores");
        c.lay();
        score_table = {};
        testing::internal::CaptureStderr();
        load_scores();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("\"scores\" is " + std::string(c.said) +
                            ", so the game goes on with the default table."),
                  std::string::npos)
            << said;
        for (int row = 0; row < SCORE_ROWS; row++) {
            EXPECT_STREQ(score_table.names[row], "Quorvandel") << row;
            EXPECT_STREQ(score_table.score_texts[row], "0") << row;
        }
        // The save puts a table in its place.
        insert_score(0, "Ann", 120);
        ASSERT_EQ(save_scores(), nullptr);
        EXPECT_EQ(read_file("scores"), "Ann\n120\n" + repeat("Quorvandel\n0\n", 9));
    }
}
