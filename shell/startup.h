// Start-up of the program: start_up is the flow's first call.
#pragma once

// Brings up the library, the drivers, the tick counter, the screen, the colours, the assets and
// the player's folder; ends the process with a message when the game cannot run.
void start_up();
