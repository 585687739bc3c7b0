// The private X server and fresh Wine prefix that the tests under Wine run on, set up once per
// test program. tests/windows/run.sh gives the prefix (WINEPREFIX) and the unzipped game folder
// (STACKSWAP_WINDOWS_GAME).
#pragma once

#include <string>

#include "e2e/harness.h"

// The unzipped game folder and the Wine prefix, as run.sh set them.
std::string game_dir();
std::string wine_prefix();

// What a program under Wine wrote to standard error, its lines ended with LF alone (in text mode
// there they end with CR LF).
std::string standard_error(const Process &program);

// Whether an X window is one of the program's under Wine: its class is the .exe's name.
bool window_of_program(const TreeWindow &window, const std::string &program);

// Starts an X server with one screen of screen ("WIDTHxHEIGHTxDEPTH") into *x, then readies the
// prefix on it: made by wineboot, and one Wine server kept for the whole run. Ends both after
// the last test.
struct WineEnvironment : testing::Environment {
    WineEnvironment(XServer *x, const std::string &screen) : x(x), screen(screen) {}
    void SetUp() override;
    void TearDown() override;
    XServer *x;
    std::string screen;
};
