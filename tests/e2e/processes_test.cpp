// What a test starts ends with it, also a process that left its parent and its process group for
// a session of its own, as a desktop starts some: it stays below the test program, and the
// teardown ends it.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "harness.h"

namespace {

// The id a shell wrote to file, once it has; 0 when none came within the harness's deadline.
pid_t pid_in(const std::string &file) {
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(20))
        if (file_exists(file)) return pid_t(atoi(read_file(file).c_str()));
    return 0;
}

// Process pid's state letter and parent, from its stat line; state 0 once it has gone, reaped.
struct Seen {
    char state = 0;
    pid_t parent = 0;
};
Seen seen(pid_t pid) {
    Seen s;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(") ");
    if (name_end != std::string::npos)
        sscanf(stat.c_str() + name_end + 2, "%c %d", &s.state, &s.parent);
    return s;
}

} // namespace

TEST_F(E2e, AProcessThatLeftItsGroupEndsWithTheTest) {
    std::string folder = fresh_folder("processes"), file = folder + "/left";
    Process shell;
    ASSERT_TRUE(run_program(&shell,
                            {"sh", "-c",
                             "setsid sleep 1000 & echo $! > '" + file + ".new' && mv '" + file +
                                 ".new' '" + file + "'; exec sleep 1000"},
                            folder, ""));
    pid_t left = pid_in(file);
    ASSERT_GT(left, 0) << "the shell did not say what it left";
    // The shell's group ended, and the shell with it: the process runs on, taken in by the test
    // program, so that CTest's kill at the time limit, which ends the test program's tree, reaches
    // it too.
    kill_program(&shell);
    Seen orphan = seen(left);
    EXPECT_NE(orphan.state, 0) << "it ended with its group";
    EXPECT_NE(orphan.state, 'Z');
    EXPECT_EQ(orphan.parent, getpid()) << "taken in by another than the test program";

    stop_everything();
    Seen after = seen(left);
    EXPECT_EQ(after.state, 0) << "process " << left << " still there, in state " << after.state;
    if (after.state != 0 && after.state != 'Z') kill(left, SIGKILL);
}
