// Services every screen shares: key waits (which the pads drive too), the first press of a player
// back at the window and sounds (the one way of giving up: fatal_error.cpp).
#include "focus.h"
#include "pads.h"
#include "shell.h"

std::atomic<bool> close_requested{false};
void (*sound_hook)(AssetEntry, int, int) = nullptr;
void (*before_key_wait)() = nullptr;

void play_sound(AssetEntry sample, int pan, int frequency) {
    if (sound_hook) sound_hook(sample, pan, frequency);
    play_sample(asset_sample(sample), 255, pan, frequency, 0);
}

void stop_sounds() {
    for (int entry = 0; entry < ASSET_COUNT; entry++)
        if (catalogue[entry].type == DAT_SAMPLE) stop_sample(asset_sample(AssetEntry(entry)));
}

bool key_waiting() {
    pad_presses_to_keys();
    return close_requested || keypressed();
}

// Passes of a key wait (about a millisecond each) from one look at the pads to the next: each
// look costs the library a select() per pad, and no press on a pad is that short.
constexpr int PAD_LOOK_PASSES = 10;

int wait_for_key() {
    if (before_key_wait) before_key_wait();
    for (int pass = 0;; pass++) {
        if (close_requested) return 0;
        // The frame again too, unchanged, which takes up a size the desktop gave the window
        // meanwhile: a screen that waits for a key is then placed again as well.
        if (pass % PAD_LOOK_PASSES == 0) {
            pad_presses_to_keys();
            show_frame();
        }
        if (keypressed()) return readkey();
        rest(1);
    }
}

void flush_keys() {
    clear_keybuf();
    forget_pad_presses();
}

// Keys held at the last look of fresh_press, or at forget_presses.
static bool held_keys[KEY_MAX];

void forget_presses() {
    flush_keys();
    for (int scancode = 0; scancode < KEY_MAX; scancode++)
        held_keys[scancode] = key[scancode];
}

static bool switches_windows(int scancode) {
    switch (scancode) {
    case KEY_ALT:
    case KEY_ALTGR:
    case KEY_TAB:
    case KEY_LWIN:
    case KEY_RWIN:
    case KEY_MENU: return true;
    default: return false;
    }
}

int fresh_press() {
    pad_presses_to_keys();
    // The buffer keeps a press that came and went between two looks; modifiers never enter it,
    // so the held keys are looked at too.
    while (keypressed()) {
        int scancode = readkey() >> 8;
        if (!switches_windows(scancode)) return scancode;
    }
    int pressed = 0;
    for (int scancode = 1; scancode < KEY_MAX; scancode++) {
        bool down = key[scancode];
        if (down && !held_keys[scancode] && !switches_windows(scancode) && !pressed)
            pressed = scancode;
        held_keys[scancode] = down;
    }
    return pressed;
}

void rest_unless_closed(int ms) {
    for (int slept = 0; slept < ms && !close_requested; slept += 10)
        rest(ms - slept < 10 ? ms - slept : 10);
}
