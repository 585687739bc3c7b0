// The window on Windows: it takes the program's own icon and class from the library, and the
// close button is the only request to end the program.
#include "shell.h"
#include "system.h"

void set_window_class_and_icon() {}

void label_windows() {}

void hold_end_requests() {}

// Windows sends a windowed program no signals: the close button (and Alt+F4 in full screen)
// comes through the library's callback.
void catch_end_requests() {}
