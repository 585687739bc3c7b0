// Start-up of the program, private to the shell.
#pragma once

// Brings up the library, the drivers, the tick counter, the screen, the colours and the assets;
// ends the process with a message when the game cannot run.
void start_up();
