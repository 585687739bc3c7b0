// The [xkeymap] section that puts the keys at their places, from keyboards written as tables: each
// key of the block by its place whatever it types, a key outside the block that would type a
// place's letter made no control, and a place found through an alias of its name.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <allegro.h>

#include "shell/keys_x11.h"

namespace {

// A key of a small keyboard: its keycode, its XKB name, and what it types unshifted and shifted.
struct Key {
    int code;
    const char *name;
    KeySym plain, shifted;
};

KeyboardNames keyboard_of(const std::vector<Key> &keys,
                          const std::vector<std::pair<std::string, std::string>> &aliases = {}) {
    KeyboardNames keyboard;
    keyboard.low = 9;
    keyboard.high = 70;
    keyboard.names.assign(keyboard.high - keyboard.low + 1, "");
    keyboard.aliases = aliases;
    keyboard.per_key = 2;
    keyboard.symbols.assign(keyboard.names.size() * 2, NoSymbol);
    for (const Key &key : keys) {
        keyboard.names[key.code - keyboard.low] = key.name;
        keyboard.symbols[(key.code - keyboard.low) * 2] = key.plain;
        keyboard.symbols[(key.code - keyboard.low) * 2 + 1] = key.shifted;
    }
    return keyboard;
}

// The section's lines as keycode -> KEY_*; a fatal failure when it is not "[xkeymap]" and lines.
void read_section(const std::string &section, std::map<int, int> *keys) {
    std::istringstream lines(section);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ(line, "[xkeymap]");
    while (std::getline(lines, line)) {
        int code = 0, key = 0;
        ASSERT_EQ(sscanf(line.c_str(), "keycode%d = %d", &code, &key), 2) << line;
        (*keys)[code] = key;
    }
}

// Part of a French (AZERTY) keyboard, as the dummy Xorg numbers it: the letters Z, Q, W, A where
// a US keyboard has W, A, Z, Q, S and D where they are, the 2 shifted on é, and Tab.
const std::vector<Key> AZERTY = {
    {11, "AE02", XK_eacute, XK_2}, {23, "TAB", XK_Tab, XK_ISO_Left_Tab},
    {24, "AD01", XK_a, XK_A},      {25, "AD02", XK_z, XK_Z},
    {38, "AC01", XK_q, XK_Q},      {39, "AC02", XK_s, XK_S},
    {40, "AC03", XK_d, XK_D},      {50, "LFSH", XK_Shift_L, NoSymbol},
    {52, "AB01", XK_w, XK_W},      {37, "LCTL", XK_Control_L, NoSymbol},
};

TEST(XkeymapSection, EachKeyOfTheBlockIsItsPlaceOnAUsKeyboardWhateverItTypes) {
    std::map<int, int> keys;
    ASSERT_NO_FATAL_FAILURE(read_section(xkeymap_section(keyboard_of(AZERTY)), &keys));
    const std::map<int, int> places = {{11, KEY_2},      {24, KEY_Q}, {25, KEY_W},
                                       {38, KEY_A},      {39, KEY_S}, {40, KEY_D},
                                       {50, KEY_LSHIFT}, {52, KEY_Z}, {37, KEY_LCONTROL}};
    EXPECT_EQ(keys, places) << "Tab types nothing of the block, so the library keeps it";
}

// A key outside the block that types one of the block's letters or digits, or the left Ctrl's
// symbol, is no control; one that types what no placed key stands for is left to the library.
TEST(XkeymapSection, AKeyOutsideTheBlockTypingAPlacesKeyIsNoControl) {
    const struct {
        const char *what;
        KeySym plain, shifted;
        bool left_to_the_library;
    } cases[] = {
        {"w, as xmodmap can make it", XK_w, XK_W, false},
        {"a shifted 2, which the library reads as the 2 of AE02", XK_eacute, XK_2, false},
        {"a shifted 0, with no key at the place of 0", XK_agrave, XK_0, true},
        {"Control_L, as ctrl:swapcaps makes Caps Lock", XK_Control_L, NoSymbol, false},
        {"its own Tab", XK_Tab, XK_ISO_Left_Tab, true},
        {"less, with no key at LSGT to take its place", XK_less, XK_greater, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Key> keyboard = AZERTY;
        keyboard[1] = {23, "TAB", c.plain, c.shifted};
        std::map<int, int> keys;
        ASSERT_NO_FATAL_FAILURE(read_section(xkeymap_section(keyboard_of(keyboard)), &keys));
        bool named = keys.count(23) == 1;
        EXPECT_EQ(named, !c.left_to_the_library);
        if (!named) continue;
        for (const auto &[code, key] : keys) {
            if (code == 23) continue;
            EXPECT_NE(keys[23], key) << "Tab shares keycode " << code << "'s key";
        }
    }
}

// The place's name may be an alias of the key's own: a keyboard whose key at the backslash's
// place is named AC12, with BKSL an alias of it.
TEST(XkeymapSection, APlaceIsFoundThroughAnAliasOfItsName) {
    std::map<int, int> keys;
    ASSERT_NO_FATAL_FAILURE(read_section(
        xkeymap_section(keyboard_of({{51, "AC12", XK_backslash, XK_bar}}, {{"BKSL", "AC12"}})),
        &keys));
    EXPECT_EQ(keys, (std::map<int, int>{{51, KEY_BACKSLASH}}));
}

} // namespace
