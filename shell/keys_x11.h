// The [xkeymap] section of keys_x11.cpp as a plain function of the keyboard's XKB description,
// private to the shell and its tests.
#pragma once
#include <X11/X.h>

#include <string>
#include <utility>
#include <vector>

// What the section is made from: for each keycode from low to high its XKB name ("AD02"), the
// keyboard's aliases (alias, real name), and its core symbols, per_key of them a keycode, as
// XGetKeyboardMapping gives them.
struct KeyboardNames {
    int low = 0, high = -1;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> aliases;
    int per_key = 0;
    std::vector<KeySym> symbols;
};
// "[xkeymap]" and a "keycodeN = KEY" line for each key of the typing block, found by its name or
// an alias of it, with the KEY_* of its place on a US keyboard, and for each other key that
// would type its way onto one of those KEY_*, a code the game does not read. Empty when the
// names do not cover low to high.
std::string xkeymap_section(const KeyboardNames &keyboard);
