// The music under a player's own settings file that has no [sound] section: the shipped settings
// below it still choose the synthesizer and its level, so the title's music comes out as it does
// for a player with no file at all. Two recorded runs side by side, each with ALSA's default output
// turned into a file (as in the session test), then their levels held side by side.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "recording.h"

namespace {

// A run of the game with its sound recorded.
struct RecordedRun {
    XServer x;
    Process game;
    std::string output; // the recording
};

// Starts the program from a copy beside the build's allegro.cfg (with the recordings' short
// ALSA fragment, which keeps the file output in real time) and patch set, with HOME at home.
void start_recorded(const std::string &name, const std::string &home, RecordedRun *run) {
    std::string bin = fresh_folder(name + "-bin");
    std::string program = bin + "/stackswap";
    ASSERT_TRUE(copy_file(build_dir() + "/stackswap", program));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(symlink((build_dir() + "/patches.dat").c_str(), (bin + "/patches.dat").c_str()), 0);
    std::string settings = read_file(build_dir() + "/allegro.cfg");
    ASSERT_FALSE(settings.empty()) << "no allegro.cfg in the build";
    ASSERT_TRUE(write_file(bin + "/allegro.cfg", settings + RECORDING_SOUND_SETTINGS));
    std::string sound = fresh_folder(name + "-sound");
    run->output = sound + "/output.raw";
    std::string alsa = recording_alsa_environment(sound, run->output);
    ASSERT_FALSE(alsa.empty()) << "cannot write asound.conf";
    std::string why;
    ASSERT_TRUE(start_x_server(&run->x, &why)) << why;
    ASSERT_TRUE(run_program(&run->game, program, game_folder(name + "-play"), run->x.display,
                            {"HOME=" + home, "ALLEGRO=", alsa, "STACKSWAP_BLOCKS_DAT=blocks.dat"}));
}

// Ends the run as a log-out does and reads what it recorded.
void finish_recorded(RecordedRun *run, Recording *recording) {
    kill(run->game.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(&run->game, EXIT_DEADLINE_MS));
    EXPECT_EQ(run->game.status, 0) << read_file(run->game.stderr_path);
    ASSERT_TRUE(load_recording(run->output, recording)) << "nothing recorded";
}

TEST(PlayersSettings, AFileWithoutASoundSectionLeavesTheMusicAsShipped) {
    for (const char *file : {"stackswap", "patches.dat", "allegro.cfg"})
        if (!file_exists(build_dir() + "/" + file))
            GTEST_SKIP() << "no " << file << " in the build";
    std::string no_file = fresh_folder("home-without-file");
    std::string with_file = fresh_folder("home-with-file");
    ASSERT_TRUE(write_file(with_file + "/.allegrorc", "[graphics]\ngfx_card = XWIN\n"));

    RecordedRun shipped, players;
    ASSERT_NO_FATAL_FAILURE(start_recorded("shipped", no_file, &shipped));
    ASSERT_NO_FATAL_FAILURE(start_recorded("players", with_file, &players));
    // The same three seconds of the title music in both, placed on each recording's own timeline
    // from its first sound: under load the two games start and play at their own pace.
    double shipped_from = -1, players_from = -1;
    for (auto [run, from] :
         {std::pair(&shipped, &shipped_from), std::pair(&players, &players_from)}) {
        Recording so_far;
        for (int64_t until = now_ms() + 30000; *from < 0 && now_ms() < until; pause_ms(100))
            if (load_recording(run->output, &so_far)) *from = first_sound(so_far);
        ASSERT_GE(*from, 0) << "no music within 30 s";
        ASSERT_TRUE(wait_for_recording(run->output, *from + 4, 30000)) << "the recording stopped";
    }
    Recording shipped_sound, players_sound;
    ASSERT_NO_FATAL_FAILURE(finish_recorded(&shipped, &shipped_sound));
    ASSERT_NO_FATAL_FAILURE(finish_recorded(&players, &players_sound));

    Level as_shipped = measure(shipped_sound, seconds(shipped_from + 0.5, shipped_from + 3.5));
    Level with_players = measure(players_sound, seconds(players_from + 0.5, players_from + 3.5));
    EXPECT_GT(as_shipped.rms_dbfs, -50) << "no music without a player's file";
    EXPECT_GT(with_players.rms_dbfs, -50) << "no music with the player's file";
    // The shipped file sets the levels; without it the title came out 9 dB louder (-20 dBFS).
    EXPECT_NEAR(with_players.rms_dbfs, as_shipped.rms_dbfs, 1.5);
}

} // namespace
