// The game as a player gets it: the Debian package built, checked, installed, started from its
// menu entry by a new user and purged; an install under a scratch prefix; the launcher's refusals.
// Needs root (apt-get, and a switch to the unprivileged user "nobody" who plays).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "recording.h"

namespace {

const std::string ID = "org.stackswap.StackSwap";
const std::string PLAYER = "nobody";
// apt waits for dpkg's lock, as the set-up's apt does, rather than failing while another
// program (an unattended upgrade, a software centre) holds it.
const std::string APT_GET = "DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 ";

std::string source_dir() { return STACKSWAP_SOURCE_DIR; }

// Runs a shell command with its output and errors in *output, at most timeout_ms; its status.
int shell(const std::string &command, int timeout_ms, std::string *output = nullptr) {
    std::string out;
    int status = run_command({"sh", "-c", command + " 2>&1"}, "", timeout_ms, &out);
    if (output) *output = out;
    return status;
}

// A fresh empty folder that belongs to the player.
std::string player_folder(const std::string &name) {
    std::string folder = reachable_folder(name);
    const passwd *player = getpwnam(PLAYER.c_str());
    if (!player || chown(folder.c_str(), player->pw_uid, player->pw_gid) != 0) return "";
    return folder;
}

// A script that runs command as the player with nothing of this process's environment but
// DISPLAY: HOME (none when empty) and a PATH with the games folder, as a desktop session has.
std::string as_player(const std::string &name, const std::string &home,
                      const std::string &command) {
    std::string script = fresh_folder(name + "-script") + "/run";
    std::string environment = "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games DISPLAY=\"$DISPLAY\"";
    if (!home.empty()) environment += " HOME=" + home;
    write_file(script, "#!/bin/sh\nexec setpriv --reuid=" + PLAYER + " --regid=nogroup " +
                           "--clear-groups -- env -i " + environment + " sh -c '" + command +
                           "'\n");
    chmod(script.c_str(), 0755);
    return script;
}

// The command of the desktop entry's main Exec line, without field codes.
std::string exec_line(const std::string &desktop_entry) {
    for (const std::string &line : lines_of(read_file(desktop_entry))) {
        if (line.rfind("Exec=", 0) != 0) continue;
        std::string command = line.substr(5);
        size_t code = command.find(" %");
        return code == std::string::npos ? command : command.substr(0, code);
    }
    return "";
}

// A new player's first start through command: the title, the menu, out through the menu with
// status 0, and the default table left in the player's folder.
void first_start(const std::string &command, const std::string &home) {
    GameRun run;
    std::string why;
    ASSERT_TRUE(
        start_game_run(run, as_player("game", home, command), reachable_folder("cwd"), &why, {}))
        << why;
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << "the title picture is not shown";
    Image menu;
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN, &menu));
    EXPECT_GT(text_shown(menu, MENU_LINES[0]), 0.9);
    EXPECT_GT(text_shown(menu, MENU_LINES[2]), 0.9);
    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS))
        << "still running after the closing title; its threads:\n"
        << thread_stacks(run.game.pid);
    EXPECT_EQ(run.game.status, 0) << read_file(run.game.stderr_path);
    std::string scores = home + "/.local/share/stackswap/scores";
    EXPECT_EQ(read_file(scores), default_scores());
    struct stat st;
    ASSERT_EQ(stat(scores.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getpwnam(PLAYER.c_str())->pw_uid) << "the game did not run as the player";
}

} // namespace

struct Installed : E2e {
    bool installed = false;
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "installs a package and switches users: run as root";
        ASSERT_NE(getpwnam(PLAYER.c_str()), nullptr) << "no user " << PLAYER;
    }
    void TearDown() override {
        stop_everything();
        if (installed) shell(APT_GET + "purge -y -q stackswap", 120000);
    }
};

TEST_F(Installed, PackageBuildsChecksInstallsStartsForANewPlayerAndPurgesCleanly) {
    std::string log;
    // Generous: beside other work the package build alone has taken over five minutes.
    int status = shell("cd '" + source_dir() + "' && ./package.sh", 600000, &log);
    write_file(fresh_folder("package") + "/package.log", log);
    ASSERT_EQ(status, 0) << log;

    // lintian's findings, as ./package.sh printed them: no error, and every warning explained
    // where the install is described.
    std::string readme = read_file(source_dir() + "/docs/install.md");
    for (const std::string &line : lines_of(log.substr(log.find("== lintian")))) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        if (line.rfind("W: ", 0) != 0) continue;
        std::istringstream words(line.substr(3));
        std::string package, tag;
        words >> package >> tag;
        EXPECT_NE(readme.find(tag), std::string::npos)
            << "not explained in docs/install.md: " << line;
    }

    std::string deb;
    ASSERT_EQ(shell("ls " + source_dir() + "/dist/stackswap_*_$(dpkg --print-architecture).deb",
                    5000, &deb),
              0);
    deb = lines_of(deb).back();
    std::string out;
    installed = true;
    ASSERT_EQ(shell(APT_GET + "install -y -q " + deb, 180000, &out), 0) << out;
    std::string files;
    ASSERT_EQ(shell("dpkg -L stackswap", 5000, &files), 0) << files;

    std::string entry = "/usr/share/applications/" + ID + ".desktop";
    EXPECT_EQ(shell("desktop-file-validate " + entry, 30000, &out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(shell("appstreamcli validate --no-net /usr/share/metainfo/" + ID + ".metainfo.xml",
                    60000, &out),
              0)
        << out;
    for (const char *path :
         {"/usr/games/stackswap", "/usr/games/stackswap-solid",
          "/usr/lib/games/stackswap/stackswap", "/usr/lib/games/stackswap/allegro.cfg",
          "/usr/lib/games/stackswap/freepats.cfg", "/usr/share/games/stackswap/blocks.dat",
          "/usr/share/icons/hicolor/16x16/apps/org.stackswap.StackSwap.png",
          "/usr/share/icons/hicolor/scalable/apps/org.stackswap.StackSwap.svg"})
        EXPECT_NE(files.find(std::string(path) + "\n"), std::string::npos) << path;

    // Both manual pages, as a player asks for them, render without a warning from groff.
    for (const char *page : {"stackswap", "stackswap-solid"}) {
        EXPECT_EQ(
            shell(std::string("{ MANWIDTH=80 man --warnings 6 ") + page + " 2>&1 >/dev/null; }",
                  30000, &out),
            0)
            << page;
        EXPECT_EQ(out, "") << page;
    }

    std::string command = exec_line(entry);
    ASSERT_EQ(command, "stackswap");
    std::string home = player_folder("home");
    ASSERT_FALSE(home.empty());
    first_start(command, home);
    // The game reads the installed blocks.dat itself: nothing of it in the player's folder.
    EXPECT_FALSE(file_exists(home + "/.local/share/stackswap/blocks.dat"));

    ASSERT_EQ(shell(APT_GET + "purge -y -q stackswap", 120000, &out), 0) << out;
    installed = false;
    EXPECT_NE(shell("dpkg-query -W -f='${Status}' stackswap | grep -q 'ok installed'", 5000), 0);
    // Shared folders (/usr/games, /usr/share/icons/...) stay; every file and every folder of
    // the game's own must have gone.
    for (const std::string &path : lines_of(files)) {
        struct stat st;
        bool own_folder = path.find("stackswap") != std::string::npos;
        if (lstat(path.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || own_folder))
            ADD_FAILURE() << "left after purge: " << path;
    }
    // The player's scores are the player's.
    EXPECT_EQ(read_file(home + "/.local/share/stackswap/scores"), default_scores());
}

// The build installed under a scratch prefix that the player can reach, or "" (with the failure
// added) when cmake --install failed.
std::string install_under_prefix() {
    std::string prefix = reachable_folder("prefix");
    std::string out;
    if (shell("cmake --install '" + build_dir() + "' --prefix '" + prefix + "'", 60000, &out) == 0)
        return prefix;
    ADD_FAILURE() << "cmake --install failed: " << out;
    return "";
}

TEST_F(Installed, CmakeInstallUnderAPrefixRunsFromThere) {
    std::string prefix = install_under_prefix();
    ASSERT_FALSE(prefix.empty());
    // A prefix's games folder is on no PATH (~/.local/games): the menu's entry names the
    // launcher by its full path, quoted as the Exec key wants.
    std::string entry = prefix + "/share/applications/" + ID + ".desktop";
    EXPECT_EQ(exec_line(entry), "\"" + prefix + "/games/stackswap\"");
    std::string out;
    EXPECT_EQ(shell("desktop-file-validate '" + entry + "'", 30000, &out), 0) << out;
    EXPECT_EQ(out, "");
    std::string home = player_folder("home");
    ASSERT_FALSE(home.empty());
    first_start(prefix + "/games/stackswap-solid", home);
    // The programs found the data under the prefix through their own path.
    EXPECT_FALSE(file_exists(home + "/.local/share/stackswap/blocks.dat"));

    // The music from the installed settings alone: a player of the drums, put beside the
    // installed programs, must get the software synthesizer (which the library only picks when
    // it finds a patch set) and be heard.
    std::string player = prefix + "/lib/games/stackswap/drums_only";
    ASSERT_TRUE(copy_file(DRUMS_ONLY_PROGRAM, player));
    chmod(player.c_str(), 0755);
    std::string sound = fresh_folder("sound");
    std::string alsa = recording_alsa_environment(sound, sound + "/output.raw");
    ASSERT_FALSE(alsa.empty()) << "cannot write asound.conf";
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    Process drums;
    ASSERT_TRUE(run_program(&drums, player, game_folder("music"), x.display,
                            {"STACKSWAP_MIDI_ENTRY=10", "STACKSWAP_SECONDS=4", alsa}));
    ASSERT_TRUE(wait_exit(&drums, 30000)) << "still playing 30 s after its start; its threads:\n"
                                          << thread_stacks(drums.pid);
    std::string log = read_file(drums.stdout_path);
    EXPECT_EQ(drums.status, 0) << read_file(drums.stderr_path);
    EXPECT_NE(log.find("MIDI driver: DIGMID"), std::string::npos) << log;
    // Unsigned 16-bit samples: the level around the middle value.
    std::string raw = read_file(sound + "/output.raw");
    double sum = 0;
    size_t count = raw.size() / 2;
    for (size_t i = 0; i < count; i++) {
        int value = (uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8) - 32768;
        sum += double(value) * value;
    }
    EXPECT_GT(count, 44100u) << "less than half a second recorded";
    EXPECT_GT(std::sqrt(sum / std::max<size_t>(count, 1)), 100) << "the drums are silent";
}

struct Refusal {
    const char *what;
    const char *home;        // "" for none; "HOME" a fresh folder of the player's
    const char *prepare;     // shell command run as root in that folder first
    const char *folder;      // the folder the message must name, HOME replaced
    const char *reason = ""; // what the message must also say
};

const Refusal refusals[] = {
    {"no HOME", "", "", "$HOME/.local/share/stackswap"},
    {"a read-only home", "HOME", "chown root:root . && chmod 755 .", "HOME/.local/share/stackswap"},
    {"a file where the folder should be", "HOME",
     "mkdir -p .local/share && touch .local/share/stackswap", "HOME/.local/share/stackswap"},
    {"a folder the player cannot write", "HOME",
     "mkdir -p .local/share/stackswap && chown -R root:root .local", "HOME/.local/share/stackswap"},
    // A link planted there by another user would be the player's scores.
    {"a folder others may write", "HOME",
     "mkdir -p .local/share/stackswap && chown -R nobody .local && chmod 1777 "
     ".local/share/stackswap",
     "HOME/.local/share/stackswap", "because others may write in it"},
    {"a folder of another user that the player may write", "HOME",
     "mkdir -p .local/share/stackswap && chown -R nobody .local && chown root "
     ".local/share/stackswap && chmod 777 .local/share/stackswap",
     "HOME/.local/share/stackswap", "because it belongs to another user"},
};

TEST_F(Installed, LauncherRefusesAnUnusableFolderWithOneSentenceAndStatus1) {
    // Installed where the player can reach it, as the launcher in the build folder may not be.
    std::string prefix = install_under_prefix();
    ASSERT_FALSE(prefix.empty());
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        std::string home, folder = refusal.folder;
        if (std::string(refusal.home) == "HOME") {
            home = player_folder("home");
            ASSERT_FALSE(home.empty());
            ASSERT_EQ(shell(std::string("cd '" + home + "' && ") + refusal.prepare, 5000), 0);
            folder.replace(0, 4, home);
        }
        std::string before;
        shell("find '" + home + "' | sort", 5000, &before);
        Process launcher;
        ASSERT_TRUE(run_program(&launcher, as_player("launch", home, prefix + "/games/stackswap"),
                                reachable_folder("cwd"), ""));
        ASSERT_TRUE(wait_exit(&launcher, EXIT_DEADLINE_MS));
        EXPECT_EQ(launcher.status, 1);
        std::vector<std::string> message = lines_of(read_file(launcher.stderr_path));
        ASSERT_EQ(message.size(), 1u) << read_file(launcher.stderr_path);
        EXPECT_NE(message[0].find(folder), std::string::npos) << message[0];
        EXPECT_NE(message[0].find(refusal.reason), std::string::npos) << message[0];
        if (!home.empty()) {
            std::string after;
            shell("find '" + home + "' | sort", 5000, &after);
            EXPECT_EQ(after, before) << "the launcher changed the home";
        }
    }
}
