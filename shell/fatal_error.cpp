// The one way of giving up: the message on standard error and in the library's box, then exit.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell.h"

const char *(*before_fatal_exit)() = nullptr;

void fatal_error(const char *what) {
    std::string message = what;
    if (const char *(*hook)() = before_fatal_exit) {
        // Cleared first: a fatal error inside the hook must not run it again.
        before_fatal_exit = nullptr;
        if (const char *failure = hook()) message += std::string("\n") + failure;
    }
    fprintf(stderr, "%s\n", message.c_str());
    fflush(stderr);
    // The message box would hide behind a graphics window; leave the mode first.
    if (gfx_driver) set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("%s\n", message.c_str());
    exit(1);
}
