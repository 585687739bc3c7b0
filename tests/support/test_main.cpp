// Entry of every unit-test program: the display-less library first, then the tests.
#include <gtest/gtest.h>

#include "test_allegro.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    start_test_allegro();
    return RUN_ALL_TESTS();
}
