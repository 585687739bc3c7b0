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

// Whether the program has taken the signal as its own: its main thread holds it (SigBlk) or it
// has a handler for it (SigCgt). Until then the system's default action applies.
bool signal_taken(pid_t pid, int signal_number) {
    for (const std::string &line : lines_of(read_file("/proc/" + std::to_string(pid) + "/status")))
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
            if (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1) return true;
    return false;
}

struct Signals : E2e, testing::WithParamInterface<SignalCase> {};
struct Sigkill : E2e {};
struct SigtermAtStartUp : E2e {};

} // namespace

TEST_P(Signals, EndTheGameSavingTheTableWithStatus0) {
    const SignalCase c = GetParam();
    GameRun run;
    std::string why;
    std::string folder = game_folder("run");
    ASSERT_TRUE(write_file(folder + "/scores", SHORT_TABLE));
    ASSERT_TRUE(start_game_run(run, game_program(), folder, &why)) << why;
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

// The library's handler is in place from its start until the game's own replace it, and it
// aborted or ended the game in the handler: 19 of 100 such starts on a quiet machine, 78 of 100
// under load, did not end with status 0. The game holds these signals from its first step, so each
// one ends it as a close does. The moments count from that first step: before it, a signal meets
// the system's default action (status 143, no core), as it would any program being exec'd.
TEST_F(SigtermAtStartUp, EndsTheGameWithStatus0AtEveryMoment) {
    const int STARTS = 100;
    const int LATEST_MS = 300; // the whole start-up, and the title's first moments
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    std::string folder = game_folder("run");
    std::vector<std::string> failures;
    for (int start = 0; start < STARTS; start++) {
        const int after_ms = start * LATEST_MS / (STARTS - 1);
        ASSERT_TRUE(write_file(folder + "/scores", SHORT_TABLE));
        Process game;
        ASSERT_TRUE(run_program(&game, game_program(), folder, x.display));
        for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; !signal_taken(game.pid, SIGTERM);) {
            ASSERT_FALSE(wait_exit(&game, 0))
                << "ended with status " << game.status << " before it took SIGTERM";
            ASSERT_LT(now_ms(), until)
                << "SIGTERM still not taken " << SCREEN_DEADLINE_MS / 1000 << " s after the start";
            pause_ms(1);
        }
        pause_ms(after_ms);
        ASSERT_EQ(kill(game.pid, SIGTERM), 0) << strerror(errno);
        ASSERT_TRUE(wait_exit(&game, EXIT_DEADLINE_MS))
            << "still running " << EXIT_DEADLINE_MS / 1000 << " s after a SIGTERM " << after_ms
            << " ms after its start; its threads:\n"
            << thread_stacks(game.pid);
        // Untouched when the signal came before the table was read, else saved whole.
        std::string table = read_file(folder + "/scores");
        std::vector<std::string> lines = lines_of(table);
        bool table_kept =
            table == SHORT_TABLE || (lines.size() == 20u && lines[0] == "Zed" && lines[1] == "120");
        if (game.status != 0 || !table_kept)
            failures.push_back("SIGTERM at " + std::to_string(after_ms) + " ms: status " +
                               std::to_string(game.status) + ", scores \"" + table +
                               "\", standard error: " + read_file(game.stderr_path));
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << STARTS << " starts:\n"
                                  << testing::PrintToString(failures);
}

// Nothing ends the game more abruptly: no handler runs, so only an earlier save can keep the name.
TEST_F(Sigkill, ANameEnteredIsKeptThroughAKillRightAfter) {
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(run, game_program(), game_folder("run"), &why)) << why;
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
