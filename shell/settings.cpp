// The library's settings as the game lays them: the files' layers and the keys by place.
#include "settings.h"

#include <cstdio>
#include <vector>

#include "system.h"

// A settings file holds a few dozen lines; anything much larger is no settings file.
constexpr size_t SETTINGS_FILE_LIMIT = 1 << 20; // bytes

// The whole of a settings file, or empty when there is none to read (missing, a folder, no
// permission). A named pipe, a device or a huge file is not waited on: it is named on standard
// error and left out, and the settings below it hold. Not the library's exists(), which takes a
// name starting with a dot for hidden and says no.
static std::string file_text(const std::string &path) {
    std::string text;
    FileRead found = read_regular_file(path.c_str(), SETTINGS_FILE_LIMIT, &text);
    if (found == FILE_NOT_REGULAR || found == FILE_TOO_LARGE)
        fprintf(stderr,
                "StackSwap: the settings file \"%s\" is %s, so its settings are left out.\n",
                path.c_str(),
                found == FILE_NOT_REGULAR ? "not a regular file" : "larger than any settings file");
    return text;
}

std::string settings_over_defaults(const std::string &game_keys) {
    std::vector<std::string> texts;
    // Where the library's ALLEGRO variable points; the launcher's window option points it at a
    // file that asks for the windowed driver.
    if (const char *folder = getenv("ALLEGRO"); folder && *folder)
        texts.push_back(file_text(std::string(folder) + "/allegro.cfg"));
    std::string player = player_settings_file();
    texts.push_back(player.empty() ? std::string() : file_text(player));
    // Under the player's files, so that their own [xkeymap] lines win.
    texts.push_back(game_keys);
    std::string shipped = shipped_settings_file();
    texts.push_back(shipped.empty() ? std::string() : file_text(shipped));
    // The library takes the first entry it meets, so the higher layer comes first. Between two
    // an empty section: entries before a file's first section stay out of the one above.
    std::string layers;
    for (const std::string &text : texts) {
        if (text.empty()) continue;
        if (!layers.empty()) layers += "\n[]\n";
        layers += text;
    }
    return layers;
}

void follow_key_places() {
    if (key_places_moved()) relay_key_settings(settings_over_defaults(key_places()));
}
