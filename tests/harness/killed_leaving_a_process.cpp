// A program of the harness's that ends as a test program killed at its time limit does: it starts
// a shell that leaves a process in a session of its own, writes that process's id to the file
// its argument names, and kills itself. For the test that such a process ends all the same.
#include <signal.h>

#include <string>

#include "processes.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::string file = argv[1];
    Process shell;
    if (!run_program(&shell,
                     {"sh", "-c",
                      "setsid sleep 1000 & echo $! > '" + file + ".new' && mv '" + file +
                          ".new' '" + file + "'; exec sleep 1000"},
                     file.substr(0, file.rfind('/')), ""))
        return 1;
    for (int64_t until = now_ms() + 30000; !file_exists(file); pause_ms(20))
        if (now_ms() > until) return 1;
    raise(SIGKILL);
    return 1;
}
