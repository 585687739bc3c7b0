// The library's settings as the game lays them: the shipped file below, the player's ~/.allegrorc
// over it, the allegro.cfg of the ALLEGRO folder over both, each read as the library reads it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/system.h"
#include "support/test_allegro.h"

namespace {

const char SHIPPED[] = "[sound]\nmidi_card = DIGI\nmidi_volume = 128\n";

struct LayersCase {
    const char *name;
    const char *player;  // the player's ~/.allegrorc; null: no file
    const char *allegro; // allegro.cfg in the ALLEGRO folder; null: the variable unset
    // What the library then reads:
    const char *gfx_card;    // [graphics] gfx_card, "-" when unset
    const char *midi_card;   // [sound] midi_card
    const char *midi_volume; // [sound] midi_volume
};

const LayersCase CASES[] = {
    {"NothingOverTheShippedFile", nullptr, nullptr, "-", "DIGI", "128"},
    {"PlayersFileWithoutSoundKeepsTheShippedSound", "[graphics]\ngfx_card = XWIN\n", nullptr,
     "XWIN", "DIGI", "128"},
    {"PlayersKeyOverTheShippedOne", "[sound]\nmidi_volume = 64\n", nullptr, "-", "DIGI", "64"},
    {"AllegroFolderOverThePlayer", "[graphics]\ngfx_card = XWFS\n[sound]\nmidi_volume = 64",
     "[graphics]\ngfx_card = XWIN\n", "XWIN", "DIGI", "64"},
    {"AllegroFolderWithoutAPlayersFile", nullptr, "[graphics]\ngfx_card = XWIN\n", "XWIN", "DIGI",
     "128"},
    // Read alone, the player's first line is in no section; laid under another file it must not
    // fall into that file's last one.
    {"PlayersLinesBeforeAnySectionStayOutOfTheFolders", "gfx_card = XWFS\n",
     "[graphics]\nwindowed = 1\n", "-", "DIGI", "128"},
};

void PrintTo(const LayersCase &c, std::ostream *out) { *out << c.name; }

// Sets or clears an environment variable for one test, and puts it back after.
struct Variable {
    std::string name;
    bool had;
    std::string old;
    Variable(const char *n, const std::string *value) : name(n) {
        const char *v = getenv(n);
        had = v != nullptr;
        old = had ? v : "";
        if (value)
            setenv(n, value->c_str(), 1);
        else
            unsetenv(n);
    }
    ~Variable() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

std::string scratch_folder(const std::string &name) {
    std::string folder = std::string(testing::TempDir()) + "settings-layers-" +
                         std::to_string(getpid()) + "-" + name;
    mkdir(folder.c_str(), 0755);
    return folder;
}

void write_text(const std::string &path, const char *text) {
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text, f);
    fclose(f);
}

// The settings the library reads with the shipped file in place and the layers over it.
std::string read_setting(const char *section, const char *name) {
    return get_config_string(section, name, "-");
}

struct SettingsLayers : testing::TestWithParam<LayersCase> {
    void SetUp() override { push_config_state(); }
    void TearDown() override {
        override_config_file(nullptr);
        pop_config_state();
    }
};

TEST_P(SettingsLayers, TheLibraryReadsEachSettingFromTheHighestLayerThatHasIt) {
    const LayersCase &c = GetParam();
    std::string home = scratch_folder(std::string(c.name) + "-home");
    std::string folder = scratch_folder(std::string(c.name) + "-allegro");
    if (c.player) {
        ASSERT_NO_FATAL_FAILURE(write_text(home + "/.allegrorc", c.player));
    }
    if (c.allegro) {
        ASSERT_NO_FATAL_FAILURE(write_text(folder + "/allegro.cfg", c.allegro));
    }
    Variable h("HOME", &home);
    Variable a("ALLEGRO", c.allegro ? &folder : nullptr);

    EXPECT_EQ(player_settings_file(), home + "/.allegrorc");
    std::string layers = settings_over_defaults();
    EXPECT_EQ(layers.empty(), !c.player && !c.allegro);
    set_config_data(SHIPPED, int(sizeof SHIPPED - 1));
    if (!layers.empty()) override_config_data(layers.data(), int(layers.size()));
    EXPECT_EQ(read_setting("graphics", "gfx_card"), c.gfx_card);
    EXPECT_EQ(read_setting("sound", "midi_card"), c.midi_card);
    EXPECT_EQ(read_setting("sound", "midi_volume"), c.midi_volume);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsLayers, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<LayersCase> &info) {
                             return std::string(info.param.name);
                         });

struct SettingsLayersKeys : testing::Test {
    void SetUp() override { push_config_state(); }
    void TearDown() override {
        override_config_file(nullptr);
        pop_config_state();
    }
};

// The game's keys by their place lie under the player's files: a keycode the player names in
// [xkeymap] is theirs, the game's others stay, and the shipped file below still counts.
TEST_F(SettingsLayersKeys, APlayersOwnXkeymapLinesWinOverTheGames) {
    const char GAME_KEYS[] = "[xkeymap]\nkeycode25 = 23\nkeycode38 = 1\n";
    const struct {
        const char *player; // null: no file
        int keycode25, keycode38;
    } cases[] = {
        {nullptr, 23, 1},
        {"[xkeymap]\nkeycode25 = 17\n", 17, 1},
        {"[graphics]\ngfx_card = XWIN\n", 23, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.player ? c.player : "no player's file");
        std::string home = scratch_folder(std::string("keys-home-") + std::to_string(c.keycode25) +
                                          (c.player ? "-file" : ""));
        if (c.player) {
            ASSERT_NO_FATAL_FAILURE(write_text(home + "/.allegrorc", c.player));
        }
        Variable h("HOME", &home);
        Variable a("ALLEGRO", nullptr);
        std::string layers = settings_over_defaults(GAME_KEYS);
        set_config_data(SHIPPED, int(sizeof SHIPPED - 1));
        override_config_data(layers.data(), int(layers.size()));
        EXPECT_EQ(get_config_int("xkeymap", "keycode25", -1), c.keycode25);
        EXPECT_EQ(get_config_int("xkeymap", "keycode38", -1), c.keycode38);
        EXPECT_EQ(read_setting("sound", "midi_volume"), "128");
    }
}

// Places where no file can be read add nothing, and no HOME means no player's file at all.
TEST(SettingsLayersUnreadable, AFolderInPlaceOfTheFileOrNoHomeAddsNothing) {
    std::string home = scratch_folder("folder-home");
    mkdir((home + "/.allegrorc").c_str(), 0755);
    {
        Variable h("HOME", &home);
        Variable a("ALLEGRO", nullptr);
        EXPECT_EQ(settings_over_defaults(), "");
    }
    {
        Variable h("HOME", nullptr);
        Variable a("ALLEGRO", &home); // a folder without allegro.cfg
        EXPECT_EQ(player_settings_file(), "");
        EXPECT_EQ(settings_over_defaults(), "");
    }
}

// A pipe, a device or a huge file in place of a settings file is not waited on: it is named and
// left out, and the other layer still counts.
TEST(SettingsLayersUnreadable, WhatIsNoRegularFileOfASaneSizeIsNamedAndLeftOut) {
    std::string folder = scratch_folder("unfit-allegro");
    ASSERT_NO_FATAL_FAILURE(write_text(folder + "/allegro.cfg", "[graphics]\ngfx_card = XWIN\n"));
    const struct {
        const char *what;
        std::function<bool(const std::string &)> lay; // makes the player's file at the path
        const char *said;
    } cases[] = {
        {"a named pipe", [](const std::string &path) { return mkfifo(path.c_str(), 0600) == 0; },
         "not a regular file"},
        {"an endless device",
         [](const std::string &path) { return symlink("/dev/zero", path.c_str()) == 0; },
         "not a regular file"},
        {"a file of 2 MiB",
         [](const std::string &path) {
             return truncate((write_text(path, "x"), path.c_str()), 2 << 20) == 0;
         },
         "larger than any settings file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string home = scratch_folder(std::string("unfit-home-") + c.what);
        ASSERT_TRUE(c.lay(home + "/.allegrorc"));
        Variable h("HOME", &home);
        Variable a("ALLEGRO", &folder);
        testing::internal::CaptureStderr();
        std::string layers = settings_over_defaults();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(layers, "[graphics]\ngfx_card = XWIN\n");
        EXPECT_NE(said.find("the settings file \"" + home + "/.allegrorc\" is " + c.said),
                  std::string::npos)
            << said;
    }
}

} // namespace
