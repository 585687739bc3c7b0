// The shell's services on Windows.
#include "shell.h"

// The library's Windows drivers hold no output back after a copy to the screen.
void show_frame() {}
