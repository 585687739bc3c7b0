// wayland_keys COMMANDS REPLIES: a keyboard of a Wayland compositor's own, through its
// virtual-keyboard protocol (zwp_virtual_keyboard_v1), or KWin's fake input
// (org_kde_kwin_fake_input) where it offers that instead, so keys take the path a player's
// keyboard takes: to whichever window the compositor gives the focus. Uses $WAYLAND_DISPLAY.
//
// It takes the commands "down KEY" and "up KEY" of the desktop helpers' protocol, which
// tests/harness/helper_pipes.py describes; "ready" comes once the keyboard is made.
//
// With the virtual keyboard, one US keymap is handed over once and kept: a keymap per key (as wtype
// sends) makes Xwayland change its keymap under the program, which then reads a key by the old one.
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

static wl_seat *seat;
static zwp_virtual_keyboard_manager_v1 *manager;
static org_kde_kwin_fake_input *fake_input;

static void global_added(void *, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version) {
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
static void global_removed(void *, wl_registry *, uint32_t) {}
static const wl_registry_listener registry_listener = {global_added, global_removed};

static uint32_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The key that gives symbol, and whether only with Shift; 0 when the keymap has none.
static xkb_keycode_t key_of(xkb_keymap *keymap, xkb_keysym_t symbol, bool *shifted) {
    for (int level = 0; level < 2; level++)
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
             code <= xkb_keymap_max_keycode(keymap); code++) {
            const xkb_keysym_t *symbols;
            int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &symbols);
            for (int i = 0; i < count; i++)
                if (symbols[i] == symbol) {
                    *shifted = level == 1;
                    return code;
                }
        }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: wayland_keys COMMANDS REPLIES\n");
        return 2;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        fprintf(stderr, "wayland_keys: no Wayland display\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || (!manager && !fake_input)) {
        fprintf(stderr, "wayland_keys: the compositor offers no %s\n",
                seat ? "virtual keyboard" : "seat");
        return 1;
    }
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        fprintf(stderr, "wayland_keys: cannot make a US keymap\n");
        return 1;
    }
    xkb_state *state = xkb_state_new(keymap);
    char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    size_t size = strlen(text) + 1;
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0 || write(fd, text, size) != ssize_t(size)) {
        fprintf(stderr, "wayland_keys: cannot hand over the keymap\n");
        return 1;
    }
    // KWin's fake input takes the keys into its own keyboard, keymap and modifiers and all.
    zwp_virtual_keyboard_v1 *keyboard = nullptr;
    if (manager) {
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       uint32_t(size));
    } else {
        org_kde_kwin_fake_input_authenticate(fake_input, "StackSwap tests", "keys of a test");
    }
    wl_display_roundtrip(display);

    FILE *commands = fopen(argv[1], "r");
    FILE *replies = fopen(argv[2], "w");
    if (!commands || !replies) {
        fprintf(stderr, "wayland_keys: cannot open the pipes\n");
        return 1;
    }
    fprintf(replies, "ready\n");
    fflush(replies);
    bool shift_symbol = false;
    const xkb_keycode_t shift = key_of(keymap, XKB_KEY_Shift_L, &shift_symbol);
    // A key to the compositor as evdev numbers it (the keymap's, less 8), then the modifiers
    // that follow from it, which the compositor hands on with the key.
    auto send = [&](xkb_keycode_t code, bool down) {
        if (!keyboard) {
            org_kde_kwin_fake_input_keyboard_key(fake_input, code - 8,
                                                 down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                      : WL_KEYBOARD_KEY_STATE_RELEASED);
            return;
        }
        zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code - 8,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                         : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(
            keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    };
    char line[256];
    while (fgets(line, sizeof line, commands)) {
        char verb[16], name[128];
        std::string reply = "ok";
        if (sscanf(line, "%15s %127s", verb, name) != 2 ||
            (strcmp(verb, "down") != 0 && strcmp(verb, "up") != 0)) {
            reply = "not a command: " + std::string(line);
            reply.erase(reply.find_last_not_of('\n') + 1);
        } else {
            bool down = strcmp(verb, "down") == 0, shifted = false;
            xkb_keysym_t symbol = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
            xkb_keycode_t code = symbol ? key_of(keymap, symbol, &shifted) : 0;
            if (!code) {
                reply = std::string("no key is called ") + name;
            } else {
                if (shifted && down) send(shift, true);
                send(code, down);
                if (shifted && !down) send(shift, false);
                if (wl_display_roundtrip(display) < 0) reply = "the compositor has gone";
            }
        }
        fprintf(replies, "%s\n", reply.c_str());
        fflush(replies);
    }
    if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_disconnect(display);
    return 0;
}
