// The display-less library and the test catalogue.
#include "test_allegro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "shell/shell.h"

// Runs Allegro with no display by filling in the driver tables by hand and using a 640x480 memory
// bitmap as the screen. start_test_allegro goes in a fixed order: the colour depth, the screen,
// the drivers, then the catalogue, whose colours and pictures depend on the first two. Two hooks
// then tie the game to the tests: sounds are appended to played_sounds, and waits for a key draw
// on key_script. These lists and the vsync count are globals that carry over from one test to the
// next.
int vsync_count = 0;
int test_well_left, test_well_right, test_match_colour, test_menu_colour;
int test_cursor_a_colour, test_cursor_b_colour, test_title_colour;
std::vector<PlayedSound> played_sounds;

static std::deque<int> key_script;
// The extra slot holds the DAT_END entry that closes the array.
static DATAFILE test_catalogue[ASSET_COUNT + 1];

static void count_vsync() { vsync_count++; }

// A set, so installing the same procedure again still counts once and a single removal clears it.
static std::set<void (*)()> timer_interrupts;
static int timer_init() { return 0; }
static void timer_exit() {}
static int install_interrupt(void (*proc)(), long) {
    timer_interrupts.insert(proc);
    return 0;
}
static void remove_interrupt(void (*proc)()) { timer_interrupts.erase(proc); }
// usleep takes microseconds, so a rest of 5 ms becomes 5000. The callback is ignored.
static void sleep_for(unsigned int ms, void (*)()) { usleep(ms * 1000); }
int installed_timer_interrupts() { return static_cast<int>(timer_interrupts.size()); }
static int keyboard_init() { return 0; }
static void keyboard_exit() {}

int test_tile_colour(int k) {
    static const int rgb[6][3] = {{0, 0, 0},     {220, 40, 40},  {40, 200, 60},
                                  {50, 90, 230}, {240, 220, 40}, {170, 60, 200}};
    return makecol(rgb[k][0], rgb[k][1], rgb[k][2]);
}

// Picture 0 is (8, 255, 128) and picture 11 is (228, 35, 128). Steps of 20 stay distinct after
// rounding to 16-bit colour, and every component stays within 0..255.
int test_chain_colour(int i) { return makecol(8 + 20 * i, 255 - 20 * i, 128); }

static void record_sound(AssetEntry sample, int pan, int frequency) {
    played_sounds.push_back({sample, pan, frequency});
}

// Hands over one key per call, through the library's keyboard buffer, so later keys stay queued
// for later waits.
static void feed_scripted_key() {
    if (key_script.empty()) return;
    simulate_keypress(key_script.front());
    key_script.pop_front();
}

// Replaces the whole script, so keys left over from an earlier one are dropped.
void script_keys(const std::vector<int> &keys) { key_script.assign(keys.begin(), keys.end()); }

static BITMAP *filled(int w, int h, int colour) {
    BITMAP *b = create_bitmap(w, h);
    clear_to_color(b, colour);
    return b;
}

// rect includes both corners, so 75 and 43 are the last column and row. The second rectangle, one
// pixel further in, makes the border two pixels thick.
static BITMAP *cursor_frame(int colour) {
    BITMAP *b = filled(76, 44, bitmap_mask_color(screen));
    rect(b, 0, 0, 75, 43, colour);
    rect(b, 1, 1, 74, 42, colour);
    return b;
}

// calloc leaves every track empty. divisions must not be zero, because the player divides by it to
// work out its speed.
static MIDI *empty_midi() {
    MIDI *m = static_cast<MIDI *>(calloc(1, sizeof(MIDI)));
    m->divisions = 120;
    return m;
}

static SAMPLE *short_sample() {
    SAMPLE *s = create_sample(16, FALSE, 22050, 441);
    // Allegro's 16-bit samples are unsigned, with silence at 0x8000. The wave swings 4000 either
    // side of it, and 441 samples at 22050 Hz last 20 ms.
    unsigned short *data = static_cast<unsigned short *>(s->data);
    for (int i = 0; i < 441; i++)
        data[i] = 0x8000 + ((i % 50) < 25 ? 4000 : -4000);
    return s;
}

// The test picture of a bitmap entry: contents the tests know, at the sizes the game cuts from.
// A picture the tests do not look into is a plain one of the least size the catalogue allows.
static BITMAP *test_picture(AssetEntry entry) {
    int mask = bitmap_mask_color(screen);
    switch (entry) {
    case TITLE_BMP: {
        BITMAP *title = filled(640, 480, mask);
        rectfill(title, 0, 0, 639, 99, test_title_colour);
        return title;
    }
    case TILES_BMP: {
        // Six 32-pixel slots. Slot 0 keeps the mask colour, and tile 2, for example, fills columns
        // 64..95.
        BITMAP *tiles = filled(192, 32, mask);
        for (int k = 1; k <= 5; k++)
            rectfill(tiles, 32 * k, 0, 32 * k + 31, 31, test_tile_colour(k));
        return tiles;
    }
    case WELL_BMP: {
        BITMAP *well = create_bitmap(2, 2);
        putpixel(well, 0, 0, test_well_left);
        putpixel(well, 0, 1, test_well_left);
        putpixel(well, 1, 0, test_well_right);
        putpixel(well, 1, 1, test_well_right);
        return well;
    }
    case MATCH_BMP: return filled(64, 48, test_match_colour);
    case CURSOR_A_BMP: return cursor_frame(test_cursor_a_colour);
    case CURSOR_B_BMP: return cursor_frame(test_cursor_b_colour);
    case CHAIN_BMP: {
        BITMAP *chains = filled(384, 32, mask);
        for (int i = 0; i < 12; i++)
            rectfill(chains, 32 * i, 0, 32 * i + 31, 31, test_chain_colour(i));
        return chains;
    }
    case MENU_BMP: return filled(32, 24, test_menu_colour);
    default:
        // A least size of 0 in the catalogue is raised to 1, so the bitmap has at least one pixel.
        return filled(std::max(catalogue[entry].min_width, 1),
                      std::max(catalogue[entry].min_height, 1), mask);
    }
}

// An object of the entry's kind, as the catalogue gives it.
static void *test_object(AssetEntry entry) {
    switch (catalogue[entry].type) {
    case DAT_BITMAP: return test_picture(entry);
    // The range -1 to -1 means the whole font, so the entry gets its own copy of the built-in one.
    case DAT_FONT: return extract_font_range(font, -1, -1);
    case DAT_MIDI: return empty_midi();
    case DAT_SAMPLE: return short_sample();
    default: return nullptr;
    }
}

static void build_catalogue() {
    // The colours are set before the loop because test_picture paints with them.
    test_title_colour = makecol(200, 200, 255);
    test_well_left = makecol(30, 30, 90);
    test_well_right = makecol(90, 30, 30);
    test_match_colour = makecol(60, 120, 60);
    test_menu_colour = makecol(40, 40, 100);
    test_cursor_a_colour = makecol(255, 255, 255);
    test_cursor_b_colour = makecol(255, 200, 0);
    for (int i = 0; i < ASSET_COUNT; i++) {
        test_catalogue[i].type = catalogue[i].type;
        test_catalogue[i].dat = test_object(AssetEntry(i));
        test_catalogue[i].size = 0;
        test_catalogue[i].prop = nullptr;
    }
    test_catalogue[ASSET_COUNT].type = DAT_END;
    assets = test_catalogue;
}

void start_test_allegro() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    // Must come before create_bitmap and makecol, which both use the current depth.
    set_color_depth(16);

    // Static, because gfx_driver keeps pointing at it after this function returns, and because its
    // unset fields then start as zero.
    static GFX_DRIVER graphics;
    graphics.name = graphics.desc = graphics.ascii_name = "test screen";
    graphics.w = 640;
    graphics.h = 480;
    graphics.vsync = count_vsync;
    gfx_driver = &graphics;
    screen = create_bitmap(640, 480);
    frame = screen; // the game composes straight into the test screen, as at 640x480
    clear_bitmap(screen);

    static KEYBOARD_DRIVER keyboard;
    keyboard.name = keyboard.desc = keyboard.ascii_name = "test keyboard";
    keyboard.init = keyboard_init;
    keyboard.exit = keyboard_exit;
    keyboard_driver = &keyboard;

    static TIMER_DRIVER timer;
    timer.name = timer.desc = timer.ascii_name = "test timer";
    timer.init = timer_init;
    timer.exit = timer_exit;
    timer.install_int = install_interrupt;
    timer.remove_int = remove_interrupt;
    timer.rest = sleep_for;
    timer_driver = &timer;

    make_colours();
    build_catalogue();
    sound_hook = record_sound;
    before_key_wait = feed_scripted_key;
}

FreshWorkingFolder::FreshWorkingFolder() {
    // A writable array, since mkdtemp replaces the X characters in place.
    char name[] = "/tmp/stackswap_test_XXXXXX";
    if (!mkdtemp(name)) ADD_FAILURE() << "cannot make a folder in /tmp";
    folder = name;
    // Saved before the change of folder, so the destructor can return to it.
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
}

FreshWorkingFolder::~FreshWorkingFolder() {
    // Leaves the folder before deleting it, so the process is not left in a removed directory.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
