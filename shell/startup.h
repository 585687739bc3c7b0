// Start-up of the program: start_up is the flow's first call; the layers of the library's
// settings are the shell's own (and its tests').
#pragma once
#include <string>

// The library's settings that lie over its own, as one text in its format, the highest first: the
// allegro.cfg in the folder named by the library's ALLEGRO variable, then the player's own file,
// then the shipped allegro.cfg where the game reads it itself (Windows). What cannot be read is
// left out; empty when there is nothing.
std::string settings_over_defaults();

// Brings up the library, the drivers, the tick counter, the screen, the colours, the assets and
// the player's folder; ends the process with a message when the game cannot run.
void start_up();
