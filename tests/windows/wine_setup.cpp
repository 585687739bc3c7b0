#include "wine_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::string game_dir() { return getenv("STACKSWAP_WINDOWS_GAME"); }
std::string wine_prefix() { return getenv("WINEPREFIX"); }

std::string standard_error(const Process &program) {
    std::string said = read_file(program.stderr_path);
    said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
    return said;
}

bool window_of_program(const TreeWindow &window, const std::string &program) {
    return window.line.find("(\"" + program + ".exe\"") != std::string::npos;
}

void WineEnvironment::SetUp() {
    ASSERT_NE(getenv("STACKSWAP_WINDOWS_GAME"), nullptr) << "run me through tests/windows/run.sh";
    ASSERT_NE(getenv("WINEPREFIX"), nullptr) << "run me through tests/windows/run.sh";
    std::string why;
    ASSERT_TRUE(start_x_server(x, &why, screen)) << why;
    int64_t started = now_ms();
    ASSERT_EQ(run_command({"wineboot", "--init"}, x->display, 180000), 0) << "wineboot failed";
    // wineboot leaves work to processes that go on after it: let them end first. Then one
    // server for the whole run, so no program starts while the last one's server goes away.
    ASSERT_EQ(run_command({"wineserver", "--wait"}, x->display, 180000), 0);
    ASSERT_EQ(run_command({"wineserver", "--persistent"}, x->display, 20000), 0);
    printf("[ wine     ] a fresh prefix made in %lld ms\n",
           static_cast<long long>(now_ms() - started));
}

void WineEnvironment::TearDown() {
    // Ends the programs of this prefix only (its desktop and device processes), then the X server.
    run_command({"wineserver", "--kill"}, x->display, 20000);
    stop_everything();
}
