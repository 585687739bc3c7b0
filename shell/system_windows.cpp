// The shell's services on Windows: the library looks for its settings beside the program and in
// the ALLEGRO folder, with no file of the player's, and its window takes the program's own icon.
#include "shell.h"

// The library's Windows drivers hold no output back after a copy to the screen.
void show_frame() {}

std::string player_settings_file() { return std::string(); }

void set_window_class_and_icon() {}

void name_full_screen_window() {}
