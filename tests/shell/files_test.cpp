// The shell's new files: made afresh beside their target, never through a link planted at one of
// their names, and readable by their owner alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/files.h"
#include "shell/shell.h"
#include "support/test_allegro.h"

namespace fs = std::filesystem;

TEST(NewFile, ALinkPlantedAtEveryNameIsNeverFollowed) {
    char name[] = "/tmp/new_file_test_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path folder = name;
    const std::string target = (folder / "scores").string();
    std::ofstream(folder / "precious") << "kept\n";
    // Links at every name: to a file that exists and to one that does not yet.
    for (int attempt = 0; attempt < NEW_FILE_ATTEMPTS; attempt++)
        fs::create_symlink(folder / (attempt % 2 ? "precious" : "not-made"),
                           new_file_name(target.c_str(), attempt));

    std::string made;
    errno = 0;
    EXPECT_EQ(create_new_file(target.c_str(), &made), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file((folder / "precious").c_str()), "kept\n");
    EXPECT_FALSE(fs::exists(folder / "not-made"));

    // With the last name free, that one is made: a new file, the owner's alone.
    const std::string last = new_file_name(target.c_str(), NEW_FILE_ATTEMPTS - 1);
    fs::remove(last);
    FILE *file = create_new_file(target.c_str(), &made);
    ASSERT_NE(file, nullptr) << strerror(errno);
    EXPECT_EQ(made, last);
    EXPECT_TRUE(fputs("new\n", file) >= 0 && fclose(file) == 0);
    struct stat facts;
    ASSERT_EQ(lstat(last.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISREG(facts.st_mode));
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(last.c_str()), "new\n");
    EXPECT_EQ(read_file((folder / "precious").c_str()), "kept\n");
    EXPECT_FALSE(fs::exists(folder / "not-made"));

    // The leftovers go, links and all, and only they: what they point at stays.
    remove_new_files(target.c_str());
    for (int attempt = 0; attempt < NEW_FILE_ATTEMPTS; attempt++)
        EXPECT_FALSE(fs::exists(fs::symlink_status(new_file_name(target.c_str(), attempt))));
    EXPECT_EQ(read_file((folder / "precious").c_str()), "kept\n");
    fs::remove_all(folder);
}
