// The fatal exit: what it says, its status, and the hook the flow registers to run before it.
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "support/test_allegro.h"

static int hook_runs = 0;

struct FatalCase {
    const char *what;
    const char *(*hook)();
    const char *expected_stderr; // a regular expression over the whole of standard error
};

static const char *quiet_hook() { return nullptr; }
static const char *failing_hook() { return "the table could not be saved."; }
// A hook that fails fatally itself: the fatal exit it starts must not run the hook again.
static const char *fatal_hook() {
    if (++hook_runs > 1) return "the hook ran twice";
    fatal_error("the hook gave up.");
}

TEST(FatalExit, SaysWhatFailedThenWhatTheHookCouldNotDoAndExitsWithOne) {
    const FatalCase cases[] = {
        {"no hook", nullptr, "^no hook\n$"},
        {"a quiet hook", quiet_hook, "^a quiet hook\n$"},
        {"a failing hook", failing_hook, "^a failing hook\nthe table could not be saved.\n$"},
        {"a fatal hook", fatal_hook, "^the hook gave up.\n$"},
    };
    for (const FatalCase &c : cases) {
        SCOPED_TRACE(c.what);
        before_fatal_exit = c.hook;
        hook_runs = 0;
        EXPECT_EXIT(fatal_error(c.what), testing::ExitedWithCode(1), c.expected_stderr);
    }
    before_fatal_exit = nullptr;
}
