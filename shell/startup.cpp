// Start-up: the library and its drivers, the tick counter, the screen mode, colours, assets and
// the player's folder.
#include "startup.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "datafile_seal.h"
#include "input.h"
#include "screen.h"
#include "shell.h"
#include "system.h"

// Names a blocks.dat in place of the installed one.
static const char DATAFILE_VARIABLE[] = "STACKSWAP_BLOCKS_DAT";

std::atomic<uint32_t> tick_count{0};
int white;
int black;
int highlight;
DATAFILE *assets;

void tick_handler() { tick_count.fetch_add(1, std::memory_order_relaxed); }

void make_colours() {
    white = makecol(255, 255, 255);
    black = makecol(0, 0, 0);
    highlight = makecol(255, 255, 192);
}

// The library calls this from its own thread: only note the wish.
static void close_button_pressed() { close_requested = true; }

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

void start_up() {
    // A log-out or kill in the first milliseconds must end the game as a close does, not in the
    // library's handler or with none at all.
    hold_end_requests();
    // The shipped allegro.cfg beside the program stays the library's settings file, with these
    // over it. Laid before allegro_init, so that its own [system] settings are layered as well.
    // The keys by their place on the keyboard, among them, before install_keyboard reads them.
    std::string layers = settings_over_defaults(key_places());
    if (!layers.empty()) override_config_data(layers.data(), int(layers.size()));
    set_window_class_and_icon();

    // Without a display the library cannot start, and nothing after this would be safe.
    if (allegro_init() != 0)
        fatal_error("StackSwap cannot start the Allegro library (is there a display?).");
    set_window_title("StackSwap");
    install_timer();
    install_keyboard();
    install_pads();
    install_mouse();
    // A missing synthesizer must not silence the samples too.
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) != 0)
        install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);

    tick_count = 0;
    install_int_ex(tick_handler, BPS_TO_TIMER(TICKS_PER_SECOND));

    srand(time(nullptr));

    open_screen();
    label_windows();
    follow_window_focus();
    set_close_button_callback(close_button_pressed);
    catch_end_requests();

    make_colours();

    // The installed blocks.dat, unless a test or the player names another on purpose.
    std::string datafile, place;
    if (const char *named = getenv(DATAFILE_VARIABLE); named && *named) {
        datafile = named;
        size_t slash = datafile.find_last_of("/\\");
        place = slash == std::string::npos ? "the working directory" : datafile.substr(0, slash);
    } else {
        enter_datafile_folder();
        datafile = datafile_path();
        place = datafile_place();
    }
    // The library's loader crashes on many damaged files: only the sealed file goes on to it.
    if (exists(datafile.c_str()) && !datafile_sealed(datafile.c_str()))
        fatal_error("StackSwap cannot use blocks.dat: the file is cut short or damaged.");
    assets = load_datafile(datafile.c_str());
    if (assets == nullptr) {
        std::string why = "StackSwap cannot load " +
                          datafile.substr(datafile.find_last_of("/\\") + 1) + " from " + place +
                          ".";
        fatal_error(why.c_str());
    }
    if (const char *why = check_catalogue(assets)) fatal_error(why);
    if (const char *why = enter_player_folder()) fatal_error(why);
}
