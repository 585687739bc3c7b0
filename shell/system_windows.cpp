// The shell's services on Windows: the library keeps its settings beside the program only, and
// its window takes the program's own name and icon.
#include "shell.h"

std::string player_settings_file() { return std::string(); }

void set_window_class_and_icon() {}

void name_full_screen_window() {}
