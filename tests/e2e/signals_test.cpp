// Signals a desktop's log-out, kill and Ctrl+C send end the game as the close button does (the
// screen it is in ends, the table is saved, status 0), and an entered name outlives a SIGKILL.
// The two programs differ only in drawing, so one of them suffices.
#include <cerrno>
#include <csignal>
#include <cstring>

#include "harness.h"

namespace {

// Two lines: a save turns them into the full 20, so the file shows that the table was written.
const std::string SHORT_TABLE = "Zed\n120\n";

std::string game_program() { return build_dir() + "/stackswap"; }

enum Where { AT_THE_TITLE, AT_THE_MENU, IN_A_MATCH, IN_THE_NAME_DIALOG };

struct SignalCase {
    int signal_number;
    Where where;
};

std::string describe(const SignalCase &c) {
    static const char *const places[] = {"AtTheTitle", "AtTheMenu", "InAMatch", "InTheNameDialog"};
    std::string name = c.signal_number == SIGTERM  ? "SIGTERM"
                       : c.signal_number == SIGHUP ? "SIGHUP"
                       : c.signal_number == SIGINT ? "SIGINT"
                                                   : "other";
    return name + "_" + places[c.where];
}
std::string case_name(const testing::TestParamInfo<SignalCase> &info) {
    return describe(info.param);
}
void PrintTo(const SignalCase &c, std::ostream *out) { *out << describe(c); }

struct Signals : E2e, testing::WithParamInterface<SignalCase> {};
struct Sigkill : E2e {};

} // namespace

TEST_P(Signals, EndTheGameSavingTheTableWithStatus0) {
    const SignalCase c = GetParam();
    GameRun run;
    std::string why;
    std::string folder = game_folder("run");
    ASSERT_TRUE(write_file(folder + "/scores", SHORT_TABLE));
    ASSERT_TRUE(start_game_run(&run, game_program(), folder, &why)) << why;
    switch (c.where) {
    case AT_THE_TITLE: ASSERT_TRUE(wait_for(run, TITLE_SCREEN)); break;
    case AT_THE_MENU: ASSERT_TRUE(press_for(run, "space", MENU_SCREEN)); break;
    case IN_A_MATCH:
        ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
        ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));
        break;
    case IN_THE_NAME_DIALOG:
        ASSERT_NO_FATAL_FAILURE(reach_name_entry(run));
        // The name as it stands, half typed, is what gets entered.
        ASSERT_NO_FATAL_FAILURE(type_name(run, "Player 1", "Bo"));
        break;
    }
    ASSERT_FALSE(wait_exit(&run.game, 0)) << "ended before the signal, status " << run.game.status;

    // To the game alone, not its group, as kill(1) and a log-out do.
    ASSERT_EQ(kill(run.game.pid, c.signal_number), 0) << strerror(errno);
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS))
        << "still running " << EXIT_DEADLINE_MS / 1000 << " s after the signal; its threads:\n"
        << thread_stacks(run.game.pid);
    EXPECT_EQ(run.game.status, 0);
    std::vector<std::string> lines = lines_of(read_file(folder + "/scores"));
    ASSERT_EQ(lines.size(), 20u) << read_file(folder + "/scores");
    EXPECT_EQ(lines[0], "Zed");
    EXPECT_EQ(lines[1], "120");
    if (c.where == IN_THE_NAME_DIALOG) {
        EXPECT_EQ(lines[2], "Bo");
        EXPECT_EQ(lines[3], "0");
    }
    // The library's own handler, had it run, would have said so on its way out.
    std::string said = read_file(run.game.stderr_path);
    EXPECT_EQ(said.find("due to signal"), std::string::npos) << "standard error: " << said;
}

INSTANTIATE_TEST_SUITE_P(
    EachPlace, Signals,
    testing::Values(SignalCase{SIGTERM, AT_THE_TITLE}, SignalCase{SIGTERM, AT_THE_MENU},
                    SignalCase{SIGTERM, IN_A_MATCH}, SignalCase{SIGTERM, IN_THE_NAME_DIALOG},
                    SignalCase{SIGHUP, AT_THE_TITLE}, SignalCase{SIGHUP, AT_THE_MENU},
                    SignalCase{SIGHUP, IN_A_MATCH}, SignalCase{SIGHUP, IN_THE_NAME_DIALOG},
                    SignalCase{SIGINT, AT_THE_TITLE}, SignalCase{SIGINT, AT_THE_MENU},
                    SignalCase{SIGINT, IN_A_MATCH}, SignalCase{SIGINT, IN_THE_NAME_DIALOG}),
    case_name);

// Nothing ends the game more abruptly: no handler runs, so only an earlier save can keep the name.
TEST_F(Sigkill, ANameEnteredIsKeptThroughAKillRightAfter) {
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(&run, game_program(), game_folder("run"), &why)) << why;
    ASSERT_NO_FATAL_FAILURE(reach_name_entry(run));
    ASSERT_NO_FATAL_FAILURE(type_name(run, "Player 1", "Kit"));
    Image table;
    ASSERT_TRUE(press_for(run, "Return", TABLE_SCREEN, &table));
    EXPECT_GT(text_shown(table, table_name(0, "Kit")), 0.8)
        << "the table screen does not show the name";

    kill_program(&run.game);
    ASSERT_TRUE(run.game.ended);
    EXPECT_EQ(run.game.status, 128 + SIGKILL);
    std::vector<std::string> lines = lines_of(read_file(run.folder + "/scores"));
    ASSERT_EQ(lines.size(), 20u) << read_file(run.folder + "/scores");
    EXPECT_EQ(lines[0], "Kit");
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "Quorvandel");
    EXPECT_FALSE(file_exists(run.folder + "/scores.tmp"));
}
