// What a test starts ends with it: also a process that left its process group for a session of
// its own (a desktop starts some so), at the test's end and when the test program is killed.
#include <signal.h>

#include <cstdlib>

#include "harness.h"

namespace {

// The id a shell wrote to file, once it has; 0 when none came within the harness's deadline.
pid_t pid_in(const std::string &file) {
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(20))
        if (file_exists(file)) return pid_t(atoi(read_file(file).c_str()));
    return 0;
}

// Whether process pid runs: it is there and not a zombie waiting for its parent.
bool running(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(") ");
    return name_end != std::string::npos && stat[name_end + 2] != 'Z';
}

bool ends_within(pid_t pid, int ms) {
    for (int64_t until = now_ms() + ms; running(pid); pause_ms(20))
        if (now_ms() > until) return false;
    return true;
}

// Ends what the test started, its own way: the teardown, or the test program killed.
enum Ending { AT_THE_TEARDOWN, THE_TEST_PROGRAM_KILLED };

} // namespace

TEST_F(E2e, AProcessOutsideItsGroupEndsWithTheTest) {
    const struct {
        const char *what;
        Ending ending;
    } cases[] = {
        {"at the teardown", AT_THE_TEARDOWN},
        {"the test program killed", THE_TEST_PROGRAM_KILLED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = fresh_folder("processes"), file = folder + "/left";
        pid_t left = 0;
        if (c.ending == AT_THE_TEARDOWN) {
            Process shell;
            ASSERT_TRUE(run_program(&shell,
                                    {"sh", "-c",
                                     "setsid sleep 1000 & echo $! > '" + file + ".new' && mv '" +
                                         file + ".new' '" + file + "'; exec sleep 1000"},
                                    folder, ""));
            left = pid_in(file);
            ASSERT_GT(left, 0) << "the shell did not say what it left";
            // Its process group ended, it runs on: only the harness's sweep ends it.
            kill_program(&shell);
            ASSERT_TRUE(running(left));
            stop_everything();
        } else {
            Process killed;
            ASSERT_TRUE(
                run_program(&killed, {STACKSWAP_KILLED_LEAVING_A_PROCESS, file}, folder, ""));
            ASSERT_TRUE(wait_exit(&killed, EXIT_DEADLINE_MS));
            EXPECT_EQ(killed.status, 128 + SIGKILL);
            left = pid_in(file);
            ASSERT_GT(left, 0) << "the killed program did not say what it left";
        }
        EXPECT_TRUE(ends_within(left, EXIT_DEADLINE_MS))
            << "process " << left << " still runs " << EXIT_DEADLINE_MS / 1000 << " s on";
        if (running(left)) kill(left, SIGKILL);
    }
}
