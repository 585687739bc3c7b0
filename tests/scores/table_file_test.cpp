// The "scores" file: first start, what odd files load as, the round trip, and saves that fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "scores/scores.h"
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

// Every test runs in a fresh empty folder, with an empty table and no save hook.
class ScoresFile : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/scores_test_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        previous = fs::current_path();
        fs::current_path(folder);
        score_table = {};
        after_scores_written = nullptr;
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(folder);
        after_scores_written = nullptr;
    }
    fs::path folder, previous;
};

TEST_F(ScoresFile, FirstStartWritesTheDefaultFileAndLoadsIt) {
    load_scores();
    EXPECT_EQ(read_file("scores"), repeat("Quorvandel\n0\n", 10));
    for (int row = 0; row < SCORE_ROWS; row++) {
        EXPECT_STREQ(score_table.names[row], "Quorvandel") << row;
        EXPECT_STREQ(score_table.score_texts[row], "0") << row;
    }
    EXPECT_FALSE(fs::exists("scores.tmp"));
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
    EXPECT_STREQ(score_table.names[0], "Ann");
}

TEST_F(ScoresFile, AFullDiskLeavesTheOldFileWhole) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const std::string old = repeat("Old\n9\n", 10);
    write_file("scores", old);
    // The new file's writes land on a device that is always full.
    fs::create_symlink("/dev/full", "scores.tmp");
    strcpy(score_table.names[0], "Ann");
    const char *failure = save_scores();
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(strstr(failure, "\"scores.tmp\""), nullptr) << failure;
    EXPECT_NE(strstr(failure, strerror(ENOSPC)), nullptr) << failure;
    EXPECT_EQ(read_file("scores"), old);
    EXPECT_FALSE(fs::exists(fs::symlink_status("scores.tmp")));
}

TEST_F(ScoresFile, ASaveCutShortBeforeTheRenameLeavesTheOldFileWhole) {
    const std::string old = repeat("Old\n9\n", 10);
    write_file("scores", old);
    strcpy(score_table.names[0], "Ann");
    strcpy(score_table.score_texts[0], "120");
    // The process dies the moment the new file is complete.
    after_scores_written = [] { _exit(0); };
    EXPECT_EXIT(save_scores(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file("scores"), old);
    EXPECT_EQ(read_file("scores.tmp"), "Ann\n120\n" + repeat("\n", 18))
        << "the new file is written in full before it is put in place";

    // The next run's save goes through despite the stale new file.
    after_scores_written = nullptr;
    EXPECT_EQ(save_scores(), nullptr);
    EXPECT_EQ(read_file("scores"), "Ann\n120\n" + repeat("\n", 18));
    EXPECT_FALSE(fs::exists("scores.tmp"));
}

TEST_F(ScoresFile, ASaveIntoAFolderThatIsGoneFailsWithItsReason) {
    const fs::path gone = folder / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    const char *failure = save_scores();
    fs::current_path(folder);
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(strstr(failure, "\"scores.tmp\""), nullptr) << failure;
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
