// The game as an ordinary user where it may not write: a folder it cannot create files in, and a
// "scores" it cannot replace. The save fails with status 1, the message names "scores" and the
// reason, and the old file stays whole. The programs differ only in drawing: one suffices.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace {

const std::string OLD_TABLE = "Zed\n120\n";

enum Folder {
    READ_ONLY, // owned by root, 0755: nothing can be created in it
    STICKY,    // 1777 like /tmp: "scores.tmp" can be made, but root's "scores" not replaced
};
enum Moment {
    AT_EXIT,        // the save when the player leaves from the menu
    AFTER_THE_NAME, // the save right after a name is entered
};

struct Case {
    const char *name;
    Folder folder;
    Moment moment;
    const char *reason; // strerror text the message must carry
};

std::string case_name(const testing::TestParamInfo<Case> &info) { return info.param.name; }
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

struct Unprivileged : E2e, testing::WithParamInterface<Case> {};

// Why this machine cannot run the game as "nobody", or "" when it can.
std::string cannot_switch_user(passwd **nobody) {
    if (geteuid() != 0) return "the tests are not running as root, so they cannot switch user";
    *nobody = getpwnam("nobody");
    if (*nobody == nullptr) return "there is no user \"nobody\" on this machine";
    if (run_command({"setpriv", "--version"}, "", 5000) != 0) return "setpriv is not installed";
    return "";
}

// A script beside the folder that starts the program as nobody:nogroup with no other groups.
std::string as_nobody(const passwd &nobody, const std::string &folder, const std::string &program) {
    std::string script = folder + ".as-nobody.sh";
    write_file(script, "#!/bin/sh\nexec setpriv --reuid=" + std::to_string(nobody.pw_uid) +
                           " --regid=" + std::to_string(nobody.pw_gid) + " --clear-groups -- '" +
                           program + "'\n");
    chmod(script.c_str(), 0755);
    return script;
}

size_t count_of(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

} // namespace

TEST_P(Unprivileged, ASaveThatIsRefusedEndsWithStatus1AndTheOldFileWhole) {
    const Case c = GetParam();
    passwd *nobody = nullptr;
    std::string why_not = cannot_switch_user(&nobody);
    if (!why_not.empty()) GTEST_SKIP() << why_not;

    // The player must reach the program and the folder wherever the checkout is; the copy of the
    // program is told where its blocks.dat is.
    std::string folder = reachable_folder("run");
    ASSERT_TRUE(copy_file(build_dir() + "/blocks.dat", folder + "/blocks.dat"));
    std::string game = reachable_folder("program") + "/stackswap";
    ASSERT_TRUE(copy_file(build_dir() + "/stackswap", game));
    ASSERT_EQ(chmod(game.c_str(), 0755), 0);
    ASSERT_TRUE(write_file(folder + "/scores", OLD_TABLE));
    ASSERT_EQ(chmod((folder + "/scores").c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folder == STICKY ? 01777 : 0755), 0);
    // The player must reach the folder and read what is in it, only not write there.
    ASSERT_EQ(run_command({"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                           "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--",
                           "test", "-r", folder + "/blocks.dat", "-a", "-r", folder + "/scores",
                           "-a", "!", "-w", folder + "/scores"},
                          "", 5000),
              0)
        << "nobody cannot read the game's files, or can write \"scores\"";

    GameRun run;
    std::string why;
    std::string program = as_nobody(*nobody, folder, game);
    ASSERT_TRUE(start_game_run(run, program, folder, &why,
                               {"HOME=" + std::string(nobody->pw_dir), "USER=nobody",
                                "LOGNAME=nobody", "STACKSWAP_BLOCKS_DAT=blocks.dat"}))
        << why << "\nstandard error: " << read_file(run.game.stderr_path);
    std::string status = read_file("/proc/" + std::to_string(run.game.pid) + "/status");
    EXPECT_NE(status.find("Uid:\t" + std::to_string(nobody->pw_uid) + "\t"), std::string::npos)
        << "the game does not run as nobody:\n"
        << status;

    if (c.moment == AT_EXIT) {
        ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
        ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
        press(run, "space"); // the closing title ends, the table is saved
    } else {
        ASSERT_NO_FATAL_FAILURE(reach_name_entry(run));
        press(run, "Return"); // the offered "Player 1", saved at once
    }
    ASSERT_NO_FATAL_FAILURE(expect_message_then_status_1(run));

    std::string said = read_file(run.game.stderr_path);
    EXPECT_NE(said.find("\"scores\""), std::string::npos) << "standard error: " << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << "standard error: " << said;
    // One failed save, said once: the fatal exit does not try again and add its own failure.
    EXPECT_EQ(count_of(said, "could not save"), 1u) << "standard error: " << said;
    EXPECT_EQ(read_file(folder + "/scores"), OLD_TABLE);
    std::string listing;
    run_command({"ls", "-A", folder}, "", 5000, &listing);
    EXPECT_EQ(listing, "blocks.dat\nscores\n") << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Places, Unprivileged,
    testing::Values(Case{"AReadOnlyFolderAtExit", READ_ONLY, AT_EXIT, "Permission denied"},
                    Case{"AStickyFolderAtExit", STICKY, AT_EXIT, "Operation not permitted"},
                    Case{"AStickyFolderAfterTheName", STICKY, AFTER_THE_NAME,
                         "Operation not permitted"}),
    case_name);
