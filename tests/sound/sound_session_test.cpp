// The game's sound as a player hears it: a whole session under a private X server, with ALSA's
// default output turned into a file, then checked against the samples and music of blocks.dat.
//
// The program runs from a folder of its own, beside a copy of the build's allegro.cfg (the
// library reads the one beside the program before any other) with one more setting: a short
// ALSA fragment, which makes the clock-less null device behind the file plugin keep about real
// time, so the moments of the keys tell where in the recording to look. The harness stops the
// game, then its X server, by pid, whatever happens.
#include <sys/stat.h>
#include <unistd.h>

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "e2e/away.h"
#include "e2e/harness.h"
#include "loudness.h"
#include "recording.h"
#include "shell/catalogue.h"

namespace {

// What a recorded run needs beside the program and in its working folder.
struct Stage {
    std::string program; // a copy of the program, with allegro.cfg and patches.dat beside it
    std::string play;    // working folder: blocks.dat, scores
    std::string output;  // the recording
    std::vector<std::string> environment;
};

// Copies program into a fresh folder, with the test's allegro.cfg and the build's patch set,
// and points ALSA's default output at a file.
bool make_stage(const std::string &name, const std::string &program, Stage *stage,
                std::string *why) {
    std::string bin = fresh_folder(name + "-bin");
    std::string base = program.substr(program.rfind('/') + 1);
    stage->program = bin + "/" + base;
    if (!copy_file(program, stage->program) || chmod(stage->program.c_str(), 0755) != 0)
        return *why = "cannot copy " + program, false;
    if (symlink((build_dir() + "/patches.dat").c_str(), (bin + "/patches.dat").c_str()) != 0)
        return *why = "cannot link patches.dat", false;
    std::string settings = read_file(build_dir() + "/allegro.cfg");
    if (settings.empty()) return *why = "no allegro.cfg in the build", false;
    if (!write_file(bin + "/allegro.cfg", settings + RECORDING_SOUND_SETTINGS))
        return *why = "cannot write allegro.cfg", false;
    stage->play = game_folder(name + "-play");
    if (!file_exists(stage->play + "/blocks.dat")) return *why = "cannot copy blocks.dat", false;
    std::string sound = fresh_folder(name + "-sound");
    stage->output = sound + "/output.raw";
    std::string alsa = recording_alsa_environment(sound, stage->output);
    if (alsa.empty()) return *why = "cannot write asound.conf", false;
    // The copied program has no blocks.dat beside it: the play folder's copy, named.
    stage->environment = {alsa, "ALLEGRO=" + bin, "STACKSWAP_BLOCKS_DAT=blocks.dat"};
    return true;
}

// The build makes all three when the assets are on (patches.dat from the freepats package).
bool have_build_outputs(std::string *missing) {
    for (const char *file : {"blocks.dat", "patches.dat", "allegro.cfg"})
        if (!file_exists(build_dir() + "/" + file)) return *missing = file, false;
    return true;
}

// The samples of blocks.dat as the mixer plays them.
struct Templates {
    std::vector<float> menu, start, clear;
};

bool load_templates(Templates *templates) {
    // The library without a display, only to read the datafile.
    static bool started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    if (!started) return false;
    set_color_depth(16);
    DATAFILE *data = load_datafile((build_dir() + "/blocks.dat").c_str());
    if (!data) return false;
    auto make = [&](AssetEntry entry, int frequency) {
        const SAMPLE *s = static_cast<SAMPLE *>(data[entry].dat);
        return mixed_template(s->data, s->bits, s->stereo, s->freq, s->len, frequency);
    };
    bool ok = data[MENU_SPL].type == DAT_SAMPLE && data[START_SPL].type == DAT_SAMPLE &&
              data[CLEAR_SPL].type == DAT_SAMPLE;
    if (ok) {
        templates->menu = make(MENU_SPL, 1000);
        templates->start = make(START_SPL, 1000);
        templates->clear = make(CLEAR_SPL, 2000); // the clear plays at double speed
    }
    unload_datafile(data);
    return ok;
}

double peak_of(const std::vector<float> &templ) {
    double peak = 0;
    for (float v : templ)
        peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

// Each piece plays at least this long before the session moves on: the loudness goal is
// measured over no less than 10 s of a piece.
constexpr double PIECE_SECONDS = 10.3;
// The loudness goal (EBU R128): each piece at -23 +/- 2 LUFS, the two within 2 LU of each other,
// the whole session's true peak at most -1 dBTP.
constexpr double TARGET_LUFS = -23, TARGET_TOLERANCE_LU = 2, PIECES_APART_LU = 2;
constexpr double TRUE_PEAK_LIMIT_DBTP = -1;

// The match reads held keys once a tick: a key is held for a few ticks, then let go.
constexpr int HELD_MS = 70;

// Left minus right: what was panned to one side, with most of the centred music gone.
std::vector<float> side_difference(const Recording &recording) {
    std::vector<float> out(recording.left.size());
    for (size_t i = 0; i < out.size(); i++)
        out[i] = recording.left[i] - recording.right[i];
    return out;
}

// What one recorded session leaves: the recording, where it stood when the keys left the title
// and started the match, and the game's exit in seconds since the start.
struct Session {
    std::string output; // the recording's file
    Recording recording;
    double title_key_recorded = 0; // how much was recorded when the title's key was sent
    double ended = 0;
    double length = 0; // seconds recorded
    Match swap_clear;  // the clear the swaps waited for, found in the last seconds of the swaps
    double title_music = 0; // seconds of the recording: where the title music began
    double match_key = 0;   // how much was recorded when the match was started and ended
    double match_end = 0;
    double menu_again_key = 0; // how much was recorded when the key back to the menu was sent
    double last_key = 0;       // how much was recorded when the key ending the last title was sent
};

// Music and sounds at their moments in a whole session: title, menu, a one-player match with a
// clear, the end of the match, the menu again, the title again, exit.
void record_session(const Templates &templates, Session *session) {
    Stage stage;
    std::string why;
    ASSERT_TRUE(make_stage("game", build_dir() + "/stackswap", &stage, &why)) << why;
    session->output = stage.output;
    XServer x;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;

    int64_t started = now_ms();
    auto now = [&] { return (now_ms() - started) / 1000.0; }; // seconds since the start
    GameRun run; // the game's screens and keys; the recording is the stage's
    run.x = x;
    Process &game = run.game;
    ASSERT_TRUE(run_program(&game, stage.program, stage.play, x.display, stage.environment));
    unsigned long window = find_window(x.display, GAME_CLASS, 15000);
    ASSERT_NE(window, 0u) << "no game window; " << read_file(game.stderr_path);
    run.window = window;

    // Title with its music, long enough to measure it, then the menu with its sound and no music.
    Recording &recording = session->recording;
    session->title_music = -1;
    for (int64_t until = now_ms() + 10000; session->title_music < 0 && now_ms() < until;) {
        pause_ms(100);
        if (load_recording(stage.output, &recording)) session->title_music = first_sound(recording);
    }
    ASSERT_GE(session->title_music, 0) << "no title music within 10 s of the window";
    ASSERT_TRUE(wait_for_recording(stage.output, session->title_music + PIECE_SECONDS + 0.1, 30000))
        << "the recording stopped in the title";
    session->title_key_recorded = recorded_seconds(stage.output);
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    // Three seconds of the menu on the recording: its sound, then the quiet after it.
    ASSERT_TRUE(wait_for_recording(stage.output, session->title_key_recorded + 3, 30000))
        << "the recording stopped in the menu";
    session->match_key = recorded_seconds(stage.output);
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));

    // Swaps until the recording holds a clear. The cursor starts just above the stack, so one
    // step down puts it on the top row of blocks; then it sweeps the rows, swapping at every
    // place on the way. A block moved along a row passes many neighbours, so a line of three
    // forms within a few dozen swaps; the recording, read as it grows, says when.
    hold(run, "Down", HELD_MS, HELD_MS);
    Match &clear = session->swap_clear;
    int64_t swap_deadline = now_ms() + 60000;
    bool rightwards = true;
    int column = 2; // the cursor's left cell
    while (now_ms() < swap_deadline && clear.correlation < 0.6) {
        hold(run, "Shift_R", HELD_MS, HELD_MS);
        if ((rightwards && column == 4) || (!rightwards && column == 0)) {
            rightwards = !rightwards;
            hold(run, "Down", HELD_MS, HELD_MS);
        } else {
            hold(run, rightwards ? "Right" : "Left", HELD_MS, HELD_MS);
            column += rightwards ? 1 : -1;
        }
        if (load_recording(stage.output, &recording)) {
            double end = frames_to_seconds(long(recording.left.size()));
            clear =
                find_template(side_difference(recording), seconds(end - 3, end), templates.clear);
        }
    }
    // The match music plays its measured length after the start sound (half a second of margin
    // for the sound to follow its key).
    double start_length = frames_to_seconds(long(templates.start.size()));
    ASSERT_TRUE(wait_for_recording(stage.output,
                                   session->match_key + 0.5 + start_length + PIECE_SECONDS, 30000))
        << "the recording stopped in the match";
    session->match_end = recorded_seconds(stage.output);

    // Escape ends the match: results for three seconds, then the name entry when the score made
    // the table, and the table until a key; then the menu again, with its sound.
    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    size_t which = 0;
    ASSERT_TRUE(wait_for_one_of(run, {offered_name_screen(1), TABLE_SCREEN}, &which));
    if (which == 0) {
        ASSERT_TRUE(press_for(run, "Return", TABLE_SCREEN));
    }
    session->menu_again_key = recorded_seconds(stage.output);
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(wait_for_recording(stage.output, recorded_seconds(stage.output) + 1.5, 30000))
        << "the recording stopped in the menu";
    // The title again, with its music for a few seconds of the recording.
    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    ASSERT_TRUE(wait_for_recording(stage.output, recorded_seconds(stage.output) + 3, 30000))
        << "the recording stopped in the closing title";
    session->last_key = recorded_seconds(stage.output);
    press(run, "space");
    ASSERT_TRUE(wait_exit(&game, EXIT_DEADLINE_MS))
        << "the game did not end after the last title; " << read_file(game.stderr_path)
        << "its threads:\n"
        << thread_stacks(game.pid);
    session->ended = now();
    EXPECT_EQ(game.status, 0) << read_file(game.stderr_path);
    ASSERT_TRUE(load_recording(stage.output, &recording)) << "nothing was recorded";
    session->length = frames_to_seconds(long(recording.left.size()));
}

// What the checks found in the recording, for the checks after them and the closing figures.
struct Heard {
    Match menu, start, clear, menu_again;
    double menu_left = 0, menu_right = 0;
    double start_left = 0, start_right = 0;
    double clear_left = 0, clear_right = 0;
    Level title, menu_quiet, match, title_again, whole;
    double title_from = 0, title_to = 0, match_from = 0, match_to = 0; // the measured stretches
    Loudness title_loudness, match_loudness, whole_loudness;
};

double time_of(const Match &m) { return frames_to_seconds(m.start); }
double end_of(const Match &m, const std::vector<float> &templ) {
    return frames_to_seconds(m.start + long(templ.size()));
}

// The recording keeps roughly real time; on a busy machine the mixer falls a little behind,
// so events are placed by what the recording holds, and keys only bound where to look.
void recording_keeps_about_real_time(const Session &session) {
    ASSERT_GT(session.length, 0.8 * session.ended)
        << "recording " << session.length << " s of a " << session.ended << " s run";
    ASSERT_LT(session.length, 1.1 * session.ended)
        << "recording " << session.length << " s of a " << session.ended << " s run";
}

// How long after its key a sound may come on the recording's timeline. The key's moment is taken
// before the key is sent, so this holds the start of the program that sends it too: at a load of
// 8 on two cores the menu sound came 1.3 s after its key. The keys are 3 s apart.
constexpr double SOUND_AFTER_KEY = 2.5;

// The menu sound: alone, in the centre, after the key that ended the title.
void menu_sound_follows_its_key_in_the_centre(const Session &session, const Templates &templates,
                                              Heard *heard) {
    const Recording &recording = session.recording;
    Match &menu = heard->menu;
    menu = find_template(recording.left, seconds(0, session.match_key), templates.menu);
    ASSERT_GT(menu.correlation, 0.9) << "no menu sound before the match";
    // On the recording's own timeline, which a busy machine slows with the game.
    EXPECT_GT(time_of(menu) - session.title_key_recorded, -0.1) << "menu sound before its key";
    EXPECT_LT(time_of(menu) - session.title_key_recorded, SOUND_AFTER_KEY)
        << "menu sound long after its key";
    heard->menu_left = template_gain(recording.left, menu.start, templates.menu);
    heard->menu_right = template_gain(recording.right, menu.start, templates.menu);
    EXPECT_NEAR(heard->menu_right / heard->menu_left, 1.0, 0.1) << "menu sound not in the centre";
}

// The start sound plays over the match music, so its best match after its key is checked by
// its loudness: played like the menu sound (full volume, centre), it must come out as loud, and
// as soon after its key as the menu sound after its own. Each against its own key: under load
// the menu sound once came 1.3 s after its key and the start sound 0.2 s after its own.
void start_sound_follows_its_key_as_loud_as_the_menu_sound(const Session &session,
                                                           const Templates &templates,
                                                           Heard *heard) {
    const Recording &recording = session.recording;
    const Match &menu = heard->menu;
    Match &start = heard->start;
    // Looked for well beyond the bounds checked below, so that a sound out of them is found there.
    start = find_template(
        recording.left,
        seconds(time_of(menu) + 0.5, session.match_key + 2 * SOUND_AFTER_KEY +
                                         frames_to_seconds(long(templates.start.size()))),
        templates.start);
    heard->start_left = template_gain(recording.left, start.start, templates.start);
    heard->start_right = template_gain(recording.right, start.start, templates.start);
    EXPECT_NEAR(heard->start_left / heard->menu_left, 1.0, 0.2)
        << "no match-start sound after the key";
    EXPECT_NEAR(heard->start_right / heard->menu_left, 1.0, 0.2)
        << "no match-start sound after the key";
    EXPECT_GT(time_of(start) - session.match_key, -0.1) << "match-start sound before its key";
    EXPECT_LT(time_of(start) - session.match_key, SOUND_AFTER_KEY)
        << "match-start sound long after its key";
}

// The clear, on the left alone: the only player has index 0. Found in left minus right, where
// the centred music mostly cancels; then measured on each side: panned hard left, the mixer
// plays it at twice the level a centred sample gets on each side.
void clear_sound_is_heard_on_the_left_alone(const Session &session, const Templates &templates,
                                            Heard *heard) {
    const Recording &recording = session.recording;
    EXPECT_GT(session.swap_clear.correlation, 0.6)
        << "no one-sided clear sound within a minute of swaps";
    Match &clear = heard->clear;
    // From the key that started the match: the first swaps may clear while the start sound
    // still plays, which the side difference cancels with the rest of the centred sound.
    clear = find_template(side_difference(recording), seconds(session.match_key, session.length),
                          templates.clear);
    heard->clear_left = template_gain(recording.left, clear.start, templates.clear);
    heard->clear_right = template_gain(recording.right, clear.start, templates.clear);
    EXPECT_NEAR(heard->clear_left / heard->menu_left, 2.0, 0.4)
        << "clear sound not at full level on the left";
    EXPECT_LT(std::fabs(heard->clear_right), 0.1 * heard->clear_left)
        << "clear sound heard on the right";
}

// The menu sound again on the way back from the match, after its key: looked for from the key's
// place on the recording, which does not depend on where the clear was found.
void menu_sound_is_heard_again_after_the_match(const Session &session, const Templates &templates,
                                               Heard *heard) {
    heard->menu_again =
        find_template(session.recording.left, seconds(session.menu_again_key - 0.1, session.length),
                      templates.menu);
    EXPECT_GT(heard->menu_again.correlation, 0.9) << "no menu sound on the return to the menu";
}

// Music through the title and the match; none while the menu waits once its sound has
// faded; the title music again at the end, in the seconds before the key that ends it (the
// program may take seconds to end after that key on a busy machine, and the music has stopped).
void music_plays_in_the_title_and_match_and_not_in_the_menu(const Session &session,
                                                            const Templates &templates,
                                                            Heard *heard) {
    const Recording &recording = session.recording;
    const Match &menu = heard->menu, &start = heard->start;
    heard->title = measure(recording, seconds(0.5, time_of(menu) - 0.1));
    heard->menu_quiet =
        measure(recording, seconds(end_of(menu, templates.menu) + 0.1, time_of(start) - 0.05));
    double start_end = end_of(start, templates.start);
    heard->match = measure(recording, seconds(start_end + 0.1, start_end + 2.5));
    double last_key = session.last_key;
    heard->title_again = measure(recording, seconds(last_key - 2.3, last_key - 0.3));
    EXPECT_GT(heard->title.rms_dbfs, -40) << "title music silent";
    EXPECT_GT(heard->match.rms_dbfs, -40) << "match music silent";
    EXPECT_GT(heard->title_again.rms_dbfs, -40) << "title music silent the second time";
    EXPECT_GT(last_key - 2.3, end_of(heard->menu_again, templates.menu))
        << "no second title after the menu";
    if (end_of(menu, templates.menu) + 0.3 < time_of(start)) {
        EXPECT_LT(heard->menu_quiet.rms_dbfs, -60) << "sound in the menu besides its own";
    }
}

void nothing_clips(const Session &session, Heard *heard) {
    heard->whole = measure(session.recording, seconds(0, session.length));
    EXPECT_EQ(heard->whole.railed, 0u) << "the output clipped";
}

// Each piece from its first sound to the next screen's: the title up to the menu sound, the
// match from the end of its start sound to the key that ended it, clears included, as a player
// hears them. Measured by ffmpeg (ITU-R BS.1770 / EBU R128).
void each_piece_at_the_target_loudness_and_peaks_below_the_limit(const Session &session,
                                                                 const Templates &templates,
                                                                 Heard *heard) {
    heard->title_from = session.title_music;
    heard->title_to = time_of(heard->menu);
    heard->match_from = end_of(heard->start, templates.start);
    heard->match_to = session.match_end;
    std::string why;
    for (auto [from, to, loudness, piece] :
         {std::tuple(heard->title_from, heard->title_to, &heard->title_loudness, "title music"),
          std::tuple(heard->match_from, heard->match_to, &heard->match_loudness, "match music"),
          std::tuple(0.0, session.length, &heard->whole_loudness, "whole session")}) {
        SCOPED_TRACE(piece);
        EXPECT_GE(to - from, 10.0) << "measured over less than 10 s";
        ASSERT_TRUE(measure_loudness(session.output, from, to, loudness, &why)) << why;
    }
    EXPECT_NEAR(heard->title_loudness.integrated_lufs, TARGET_LUFS, TARGET_TOLERANCE_LU)
        << "title music";
    EXPECT_NEAR(heard->match_loudness.integrated_lufs, TARGET_LUFS, TARGET_TOLERANCE_LU)
        << "match music";
    EXPECT_NEAR(heard->title_loudness.integrated_lufs, heard->match_loudness.integrated_lufs,
                PIECES_APART_LU)
        << "the two pieces differ";
    // Ten seconds can average a quiet opening with a loud theme: no 3 s of either piece may fall
    // below the goal's range, since a player who leaves the title early hears only the opening.
    EXPECT_GE(heard->title_loudness.quietest_short_term_lufs, TARGET_LUFS - TARGET_TOLERANCE_LU)
        << "a quiet stretch of the title music";
    EXPECT_GE(heard->match_loudness.quietest_short_term_lufs, TARGET_LUFS - TARGET_TOLERANCE_LU)
        << "a quiet stretch of the match music";
    EXPECT_LE(heard->whole_loudness.true_peak_dbtp, TRUE_PEAK_LIMIT_DBTP) << "whole session";
}

void print_figures(const Session &session, const Templates &templates, const Heard &heard) {
    printf("recording: %.1f s of a %.1f s run; whole: peak %.1f dBFS, %zu values at full scale\n",
           session.length, session.ended, heard.whole.peak_dbfs, heard.whole.railed);
    for (auto [name, from, to, loudness] :
         {std::tuple("title", heard.title_from, heard.title_to, &heard.title_loudness),
          std::tuple("match", heard.match_from, heard.match_to, &heard.match_loudness)})
        printf("%s music, %.1f s to %.1f s: %.1f LUFS integrated, quietest 3 s %.1f LUFS, true "
               "peak %.1f dBTP\n",
               name, from, to, loudness->integrated_lufs, loudness->quietest_short_term_lufs,
               loudness->true_peak_dbtp);
    printf("whole session: true peak %.1f dBTP\n", heard.whole_loudness.true_peak_dbtp);
    printf("title music: rms %.1f dBFS, peak %.1f dBFS\n", heard.title.rms_dbfs,
           heard.title.peak_dbfs);
    printf("match music: rms %.1f dBFS, peak %.1f dBFS\n", heard.match.rms_dbfs,
           heard.match.peak_dbfs);
    printf("title music again: rms %.1f dBFS\n", heard.title_again.rms_dbfs);
    printf("menu while waiting: rms %.1f dBFS\n", heard.menu_quiet.rms_dbfs);
    printf("menu sound at %.2f s (key at %.2f s of the recording): correlation %.3f, peak %.1f "
           "dBFS left, "
           "%.1f dBFS right; again at %.2f s (%.3f)\n",
           time_of(heard.menu), session.title_key_recorded, heard.menu.correlation,
           to_dbfs(heard.menu_left * peak_of(templates.menu)),
           to_dbfs(heard.menu_right * peak_of(templates.menu)), time_of(heard.menu_again),
           heard.menu_again.correlation);
    printf("start sound at %.2f s (key at %.2f s of the recording): correlation %.3f, peak %.1f "
           "dBFS left, "
           "%.1f dBFS right\n",
           time_of(heard.start), session.match_key, heard.start.correlation,
           to_dbfs(heard.start_left * peak_of(templates.start)),
           to_dbfs(heard.start_right * peak_of(templates.start)));
    printf("clear sound at %.2f s: correlation %.3f (left minus right), peak %.1f dBFS left, right "
           "gain %.4f of left\n",
           time_of(heard.clear), heard.clear.correlation,
           to_dbfs(heard.clear_left * peak_of(templates.clear)),
           heard.clear_right / heard.clear_left);
}

} // namespace

struct SoundSession : E2e {};

// One session is recorded, then each check reads the recording in turn; a check whose finding
// the later ones build on stops the test when it fails.
TEST_F(SoundSession, MusicAndSamplesAreHeardAtTheirMomentsAndNothingClips) {
    std::string missing;
    ASSERT_TRUE(have_build_outputs(&missing)) << "the build made no " << missing;
    Templates templates;
    ASSERT_TRUE(load_templates(&templates)) << "blocks.dat has no samples where the game expects";

    Session session;
    ASSERT_NO_FATAL_FAILURE(record_session(templates, &session));
    ASSERT_NO_FATAL_FAILURE(recording_keeps_about_real_time(session));
    Heard heard;
    ASSERT_NO_FATAL_FAILURE(menu_sound_follows_its_key_in_the_centre(session, templates, &heard));
    start_sound_follows_its_key_as_loud_as_the_menu_sound(session, templates, &heard);
    clear_sound_is_heard_on_the_left_alone(session, templates, &heard);
    menu_sound_is_heard_again_after_the_match(session, templates, &heard);
    music_plays_in_the_title_and_match_and_not_in_the_menu(session, templates, &heard);
    nothing_clips(session, &heard);
    each_piece_at_the_target_loudness_and_peaks_below_the_limit(session, templates, &heard);
    print_figures(session, templates, heard);
}

// The drums of both pieces, alone, through the same library settings and patch set: the
// converted drum kit must give them a voice.
TEST_F(SoundSession, DrumsOfBothPiecesAreHeard) {
    std::string missing;
    ASSERT_TRUE(have_build_outputs(&missing)) << "the build made no " << missing;
    std::string why;
    XServer x;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    for (int entry : {TITLE_MID, MATCH_MID}) {
        const char *piece = entry == TITLE_MID ? "title music" : "match music";
        SCOPED_TRACE(piece);
        Stage stage;
        ASSERT_TRUE(
            make_stage(entry == TITLE_MID ? "title" : "match", DRUMS_ONLY_PROGRAM, &stage, &why))
            << why;
        stage.environment.push_back("STACKSWAP_MIDI_ENTRY=" + std::to_string(entry));
        stage.environment.push_back("STACKSWAP_SECONDS=12");
        Process player;
        ASSERT_TRUE(run_program(&player, stage.program, stage.play, x.display, stage.environment));
        ASSERT_TRUE(wait_exit(&player, 30000)) << read_file(player.stderr_path) << "its threads:\n"
                                               << thread_stacks(player.pid);
        std::string log = read_file(player.stdout_path);
        ASSERT_EQ(player.status, 0) << log << read_file(player.stderr_path);
        EXPECT_NE(log.find("MIDI driver: DIGMID"), std::string::npos) << log;
        EXPECT_EQ(log.find("drum notes: 0\n"), std::string::npos) << "the piece has no drums";

        Recording recording;
        ASSERT_TRUE(load_recording(stage.output, &recording));
        // A piece may open without drums: the loudest second counts.
        Level drums, loudest;
        for (double t = 0; t + 1 <= 12; t += 0.5) {
            Level second = measure(recording, seconds(t, t + 1));
            if (second.rms_dbfs > loudest.rms_dbfs) loudest = second;
        }
        drums = measure(recording, seconds(0, 12));
        printf("%s, drums alone: loudest second rms %.1f dBFS, peak %.1f dBFS\n%s", piece,
               loudest.rms_dbfs, drums.peak_dbfs, log.c_str());
        EXPECT_GT(loudest.rms_dbfs, -40) << "the drums are silent";
        EXPECT_EQ(drums.railed, 0u);
    }
}

// The match music stops within a second of the focus going to another window, stays silent while
// the match waits, and plays again after the player is back and presses a key. No window manager
// here: the test gives the focus as one does.
TEST_F(SoundSession, MusicStopsWhileTheWindowHasNoFocus) {
    std::string missing;
    ASSERT_TRUE(have_build_outputs(&missing)) << "the build made no " << missing;
    Stage stage;
    std::string why;
    ASSERT_TRUE(make_stage("game", build_dir() + "/stackswap", &stage, &why)) << why;
    XServer x;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    GameRun run;
    run.x = x;
    ASSERT_TRUE(run_program(&run.game, stage.program, stage.play, x.display, stage.environment));
    ASSERT_TRUE(wait_for_game_window(run, SCREEN_DEADLINE_MS, &why)) << why;
    // Asked again until it holds: a window found before it maps refuses the focus.
    auto focus = [&](unsigned long window) {
        for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(50))
            if (give_focus(x.display, window) && focused_window(x.display) == window) return true;
        return false;
    };
    ASSERT_TRUE(focus(run.window)) << "the game's window did not get the focus";
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));
    double match_key = recorded_seconds(stage.output);
    ASSERT_TRUE(wait_for_recording(stage.output, match_key + 4, 30000))
        << "the recording stopped in the match";

    Process other;
    ASSERT_TRUE(run_program(&other, {"xmessage", "-name", "other", "Away"}, fresh_folder("other"),
                            x.display));
    unsigned long other_window = find_window(x.display, "Xmessage", SCREEN_DEADLINE_MS);
    ASSERT_NE(other_window, 0u) << "the other client shows no window";
    double left = recorded_seconds(stage.output);
    ASSERT_TRUE(focus(other_window)) << "the other window did not get the focus";
    // A game that does not wait is still recorded, for what it plays meanwhile.
    EXPECT_TRUE(wait_for(run, MATCH_WAITING_SCREEN, nullptr, 5000));
    ASSERT_TRUE(wait_for_recording(stage.output, left + 6, 30000))
        << "the recording stopped while away";
    ASSERT_TRUE(focus(run.window)) << "the game's window did not get the focus back";
    EXPECT_TRUE(wait_for(run, MATCH_WAITING_FOR_A_KEY_SCREEN, nullptr, 5000));
    double key = recorded_seconds(stage.output);
    press(run, "space");
    ASSERT_TRUE(wait_for(run, MATCH_PLAYING_SCREEN));
    ASSERT_TRUE(wait_for_recording(stage.output, key + 3, 30000))
        << "the recording stopped after the return";

    Recording recording;
    ASSERT_TRUE(load_recording(stage.output, &recording));
    Level before = measure(recording, seconds(left - 2, left));
    EXPECT_GT(before.rms_dbfs, -40) << "no match music before leaving";
    // The first tenth of a second of silence after leaving, and none of the music from then on
    // until the key.
    double silent = -1;
    for (double t = left; t < left + 3 && silent < 0; t += 0.01)
        if (measure(recording, seconds(t, t + 0.1)).rms_dbfs < -60) silent = t;
    ASSERT_GE(silent, 0) << "no silence within 3 s of leaving";
    EXPECT_LT(silent - left, 1.0) << "seconds from leaving to silence";
    Level away = measure(recording, seconds(silent, key));
    EXPECT_LT(away.peak_dbfs, -60) << "sound while the match waited";
    Level after = measure(recording, seconds(key + 0.5, key + 3));
    EXPECT_GT(after.rms_dbfs, -40) << "no match music after the return and the key";
    printf(
        "match music %.1f dBFS before leaving; silent %.2f s after leaving, until the key %.1f s "
        "later (peak %.1f dBFS); %.1f dBFS after the key\n",
        before.rms_dbfs, silent - left, key - silent, away.peak_dbfs, after.rms_dbfs);
    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
}
