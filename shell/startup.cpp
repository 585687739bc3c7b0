// Start-up: the library and its drivers, the tick counter, the screen mode, colours, assets and
// the player's folder.
#include "startup.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "datafile_seal.h"
#include "input.h"
#include "screen.h"
#include "settings.h"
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
