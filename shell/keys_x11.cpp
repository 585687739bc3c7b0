// The keys by their place on the keyboard under X11. The library names each X key by the first
// thing it types (the key that types "w" is KEY_W), so on a French keyboard the left well's up
// would be at the bottom left. An [xkeymap] section, made from the X keyboard's key names (XKB),
// gives the keys of the typing block the KEY_* of their places on a US keyboard instead, as the
// library's scancodes mean on Windows. What the keys type is left to the layout.
#include <allegro.h>
// After allegro.h, which it needs.
#include <xalleg.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <vector>

#include "keys_x11.h"
#include "system.h"

// The library's own rebuild of its table of keys, which it runs on a MappingNotify; declared in
// its private header only.
extern "C" void _xwin_get_keyboard_mapping(void);

namespace {

// A key of the typing block: its XKB name and the KEY_* of that place on a US keyboard.
struct KeyPlace {
    char name[5];
    int key;
};

const KeyPlace PLACES[] = {
    {"TLDE", KEY_TILDE},      {"AE01", KEY_1},          {"AE02", KEY_2},    {"AE03", KEY_3},
    {"AE04", KEY_4},          {"AE05", KEY_5},          {"AE06", KEY_6},    {"AE07", KEY_7},
    {"AE08", KEY_8},          {"AE09", KEY_9},          {"AE10", KEY_0},    {"AE11", KEY_MINUS},
    {"AE12", KEY_EQUALS},     {"AD01", KEY_Q},          {"AD02", KEY_W},    {"AD03", KEY_E},
    {"AD04", KEY_R},          {"AD05", KEY_T},          {"AD06", KEY_Y},    {"AD07", KEY_U},
    {"AD08", KEY_I},          {"AD09", KEY_O},          {"AD10", KEY_P},    {"AD11", KEY_OPENBRACE},
    {"AD12", KEY_CLOSEBRACE}, {"BKSL", KEY_BACKSLASH},  {"AC01", KEY_A},    {"AC02", KEY_S},
    {"AC03", KEY_D},          {"AC04", KEY_F},          {"AC05", KEY_G},    {"AC06", KEY_H},
    {"AC07", KEY_J},          {"AC08", KEY_K},          {"AC09", KEY_L},    {"AC10", KEY_COLON},
    {"AC11", KEY_QUOTE},      {"LSGT", KEY_BACKSLASH2}, {"AB01", KEY_Z},    {"AB02", KEY_X},
    {"AB03", KEY_C},          {"AB04", KEY_V},          {"AB05", KEY_B},    {"AB06", KEY_N},
    {"AB07", KEY_M},          {"AB08", KEY_COMMA},      {"AB09", KEY_STOP}, {"AB10", KEY_SLASH},
    {"LFSH", KEY_LSHIFT},     {"LCTL", KEY_LCONTROL},
};

// What a key outside the block that would type its way onto a place's KEY_* gets instead: a
// code the game reads nowhere. Its character still reaches the key buffer.
constexpr int NO_PLACE = KEY_UNKNOWN8;

Display *keyboard = nullptr; // a connection of our own, told of every change to the keyboard
int xkb_event = 0;           // the XKB extension's first event number on it
std::string laid;            // the section as key_places last made it

// An XKB key name, which fills its four characters without an ending zero when it has four.
std::string name_of(const char *name) { return std::string(name, strnlen(name, XkbKeyNameLength)); }

// The KEY_* the library gives a key outside the block when it would be one of the block's: the
// digit of its second symbol (the library's own rule, for French keyboards), or its first symbol.
// 0 for anything else, which the library names its own way.
int block_key_typed(const KeySym *symbols, int per_key) {
    KeySym first = symbols[0], second = per_key > 1 ? symbols[1] : NoSymbol;
    if (second >= XK_0 && second <= XK_9) return KEY_0 + int(second - XK_0);
    if (first >= XK_0 && first <= XK_9) return KEY_0 + int(first - XK_0);
    if (first >= XK_a && first <= XK_z) return KEY_A + int(first - XK_a);
    switch (first) {
    case XK_grave: return KEY_TILDE;
    case XK_minus: return KEY_MINUS;
    case XK_equal: return KEY_EQUALS;
    case XK_bracketleft: return KEY_OPENBRACE;
    case XK_bracketright: return KEY_CLOSEBRACE;
    case XK_backslash: return KEY_BACKSLASH;
    case XK_semicolon: return KEY_COLON;
    case XK_apostrophe: return KEY_QUOTE;
    case XK_less: return KEY_BACKSLASH2;
    case XK_comma: return KEY_COMMA;
    case XK_period: return KEY_STOP;
    case XK_slash: return KEY_SLASH;
    case XK_Shift_L: return KEY_LSHIFT;
    case XK_Control_L: return KEY_LCONTROL;
    default: return 0;
    }
}

} // namespace

std::string xkeymap_section(const KeyboardNames &keyboard) {
    int low = keyboard.low, high = keyboard.high;
    size_t count = high >= low ? size_t(high - low + 1) : 0;
    if (keyboard.names.size() != count) return {};
    bool typing = keyboard.per_key > 0 && keyboard.symbols.size() == count * keyboard.per_key;
    std::vector<int> place_of(count); // KEY_* by keycode, 0 for none
    bool taken[KEY_MAX] = {};
    for (const KeyPlace &place : PLACES) {
        // The key's own name, or the real key of an alias that has the name.
        std::string real = place.name;
        for (const auto &[alias, key] : keyboard.aliases)
            if (alias == place.name) real = key;
        for (int code = low; code <= high; code++)
            if (keyboard.names[code - low] == real) {
                place_of[code - low] = place.key;
                taken[place.key] = true;
                break;
            }
    }
    std::string section = "[xkeymap]\n";
    for (int code = low; code <= high; code++) {
        int key = place_of[code - low];
        if (!key && typing) {
            int typed = block_key_typed(&keyboard.symbols[size_t(code - low) * keyboard.per_key],
                                        keyboard.per_key);
            if (typed && taken[typed]) key = NO_PLACE;
        }
        if (key) section += "keycode" + std::to_string(code) + " = " + std::to_string(key) + "\n";
    }
    return section;
}

// The section for the keyboard as it is now; empty when the server cannot say. A key the library
// finds no name for gets the lowest code left, but the block's keys come first in the numbering
// and take the letters: they are all placed here.
static std::string make_places() {
    XkbDescPtr desc = XkbGetMap(keyboard, 0, XkbUseCoreKbd);
    if (!desc) return {};
    KeyboardNames names;
    bool named = XkbGetNames(keyboard, XkbKeyNamesMask | XkbKeyAliasesMask, desc) == Success &&
                 desc->names && desc->names->keys;
    if (named) {
        names.low = desc->min_key_code;
        names.high = desc->max_key_code;
        for (int code = names.low; code <= names.high; code++)
            names.names.push_back(name_of(desc->names->keys[code].name));
        for (int a = 0; a < desc->names->num_key_aliases; a++)
            names.aliases.emplace_back(name_of(desc->names->key_aliases[a].alias),
                                       name_of(desc->names->key_aliases[a].real));
    }
    XkbFreeKeyboard(desc, 0, True);
    if (!named) return {};
    int per_key = 0;
    KeySym *symbols =
        XGetKeyboardMapping(keyboard, KeyCode(names.low), names.high - names.low + 1, &per_key);
    if (symbols) {
        names.per_key = per_key;
        names.symbols.assign(symbols, symbols + size_t(names.high - names.low + 1) * per_key);
        XFree(symbols);
    }
    return xkeymap_section(names);
}

std::string key_places() {
    if (keyboard) return laid;
    int error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    keyboard = XkbOpenDisplay(nullptr, &xkb_event, &error, &major, &minor, &reason);
    if (!keyboard) return {};
    XkbSelectEvents(keyboard, XkbUseCoreKbd,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbNamesNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbNamesNotifyMask);
    laid = make_places();
    return laid;
}

bool key_places_moved() {
    if (!keyboard || !XPending(keyboard)) return false;
    // Whatever came, the keyboard is read again as a whole: one change brings several events.
    while (XPending(keyboard)) {
        XEvent event;
        XNextEvent(keyboard, &event);
    }
    std::string now = make_places();
    if (now == laid) return false;
    laid = now;
    return true;
}

void relay_key_settings(const std::string &settings) {
    // The library reads the settings from its own thread when the keyboard's mapping changes.
    XLOCK();
    override_config_data(settings.data(), int(settings.size()));
    if (_xwin.display) _xwin_get_keyboard_mapping();
    XUNLOCK();
}
