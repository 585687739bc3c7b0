// The services that differ by system, as they behave with no display (the unit tests' library).
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "support/test_allegro.h"

#include <xalleg.h>

// With no X display there is nothing to send: the frame stays as drawn, no retrace is waited
// for (the match's pace comes from its clock), and the library's X lock is left as it was.
TEST(ShowFrame, DoesNothingWithoutADisplay) {
    ASSERT_EQ(_xwin.display, nullptr);
    clear_to_color(screen, white);
    putpixel(screen, 5, 7, black);
    int retraces = vsync_count;
    for (int frame = 0; frame < 3; frame++)
        show_frame();
    EXPECT_EQ(vsync_count, retraces);
    EXPECT_EQ(_xwin.lock_count, 0);
    EXPECT_EQ(getpixel(screen, 5, 7), black);
    EXPECT_EQ(getpixel(screen, 6, 7), white);
    clear_bitmap(screen);
}
