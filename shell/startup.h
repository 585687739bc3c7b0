// Start-up of the program: start_up is the flow's first call; the layers of the library's
// settings are the shell's own (and its tests').
#pragma once
#include <string>

// The library's settings that lie over its own, as one text in its format, the highest first: the
// allegro.cfg in the folder named by the library's ALLEGRO variable, then the player's own file,
// then game_keys (the game's [xkeymap], key_places in system.h), then the shipped allegro.cfg
// where the game reads it itself (Windows). What cannot be read is left out; empty when there is
// nothing.
std::string settings_over_defaults(const std::string &game_keys = std::string());
// Where the game reads its input (each tick of a match, each pass of a key wait): when the
// keyboard's layout has changed the keys' places, lays the settings again with the new ones.
void follow_key_places();

// Brings up the library, the drivers, the tick counter, the screen, the colours, the assets and
// the player's folder; ends the process with a message when the game cannot run.
void start_up();
