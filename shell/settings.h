// The library's settings as the game lays them over its own: the layers' files and the game's
// keys by place, at start-up and again when the keyboard moves the places.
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
