// Chain pictures and the popups that float up from clears.
#include "shell/shell.h"
#include "support/test_allegro.h"
#include "well_fixture.h"

using PopupsTest = WellTest;

// The tests cover the pictures cut from the chain strip and the linked list of popups that shows
// them. A new popup goes to the head of the list, each update lifts every popup by one pixel, and
// the 33rd update removes it. Drawing walks from the head, so older popups end up on top. Most
// tests drive spawning, updating and drawing by hand, and the last one lets a real clear in the
// well do it.
static int popup_count() {
    int n = 0;
    for (const Popup *p = popups; p; p = p->next)
        n++;
    return n;
}

TEST_F(PopupsTest, ChainPicturesAreCutAndTheStripReleased) {
    EXPECT_EQ(assets[CHAIN_BMP].dat, nullptr);
    for (int i = 0; i < CHAIN_IMAGE_COUNT; i++) {
        ASSERT_NE(chain_images[i], nullptr);
        EXPECT_EQ(chain_images[i]->w, 32);
        EXPECT_EQ(getpixel(chain_images[i], 0, 0), test_chain_colour(i)) << i;
        EXPECT_EQ(getpixel(chain_images[i], 31, 31), test_chain_colour(i)) << i;
    }
    BITMAP *first = chain_images[0];
    cut_chain_images(); // once the strip is gone, the pictures stay
    EXPECT_EQ(chain_images[0], first);
}

TEST_F(PopupsTest, PictureByChainValue) {
    // Chains 1 to 12 use the picture one below their number. Values outside that range, zero and
    // negatives included, fall back to picture 1.
    const std::pair<int, int> table[] = {{1, 0},   {2, 1}, {12, 11}, {13, 1},
                                         {127, 1}, {0, 1}, {-5, 1}};
    for (auto [chain, image] : table) {
        // The list is left to grow, since popups points at the newest one.
        spawn_popup(chain, 100, 64);
        EXPECT_EQ(popups->image, chain_images[image]) << "chain " << chain;
    }
}

// Started at y0, drawn at y0 - 1 down to y0 - 32 while below the wells' top edge, and removed at
// the 33rd update.
TEST_F(PopupsTest, FloatsUpAndFadesAtTheTopOfTheWell) {
    struct Case {
        int y0, first_drawn, last_drawn; // -1: never drawn
    };
    // From WELL_TOP + 32 the 32 updates reach WELL_TOP + 31 down to WELL_TOP. The last position is
    // on the edge itself and isn't drawn, which leaves 31 sightings.
    const Case cases[] = {{WELL_TOP + 32, WELL_TOP + 31, WELL_TOP + 1},
                          {WELL_TOP, -1, -1},
                          {WELL_TOP - 32, -1, -1},
                          {200, 199, 168}};
    BITMAP *target = create_bitmap(640, 480);
    for (const Case &tc : cases) {
        clear_popups();
        spawn_popup(1, tc.y0, 64);
        std::vector<int> drawn;
        for (int update = 1; update <= 33; update++) {
            update_popups();
            if (update <= 32) {
                ASSERT_NE(popups, nullptr) << "y0 " << tc.y0 << " update " << update;
                EXPECT_EQ(popups->y, tc.y0 - update);
                EXPECT_EQ(popups->x, 64);
            } else {
                EXPECT_EQ(popups, nullptr) << "y0 " << tc.y0;
                // The list is empty after the 33rd update, so the loop must end before popups->y
                // is read.
                break;
            }
            clear_bitmap(target);
            draw_popups(target);
            int y = popups->y;
            // Only the popup's own top left pixel is sampled. A start above the well can take y
            // below 0, where there is no pixel to read.
            bool seen = y >= 0 && getpixel(target, 64, y) == test_chain_colour(0);
            if (seen) drawn.push_back(y);
        }
        if (tc.first_drawn < 0) {
            EXPECT_TRUE(drawn.empty()) << "y0 " << tc.y0;
        } else {
            ASSERT_FALSE(drawn.empty());
            EXPECT_EQ(drawn.front(), tc.first_drawn) << "y0 " << tc.y0;
            EXPECT_EQ(drawn.back(), tc.last_drawn) << "y0 " << tc.y0;
            // Each update gives a different y, so the right count between the right ends means
            // that no position was skipped.
            EXPECT_EQ(static_cast<int>(drawn.size()), tc.first_drawn - tc.last_drawn + 1);
        }
    }
    destroy_bitmap(target);
}

// Two popups a tick apart at one place: the older, one pixel higher, is drawn over the newer.
TEST_F(PopupsTest, OlderPopupCoversNewer) {
    spawn_popup(1, 200, 64);
    update_popups();
    spawn_popup(2, 200, 64);
    update_popups();
    ASSERT_EQ(popup_count(), 2);
    EXPECT_EQ(popups->y, 199);
    EXPECT_EQ(popups->next->y, 198);
    BITMAP *target = create_bitmap(640, 480);
    clear_bitmap(target);
    draw_popups(target);
    EXPECT_EQ(getpixel(target, 70, 198), test_chain_colour(0));
    EXPECT_EQ(getpixel(target, 70, 229), test_chain_colour(0));
    EXPECT_EQ(getpixel(target, 70, 230), test_chain_colour(1));
    destroy_bitmap(target);
}

TEST_F(PopupsTest, ClearPopupsEmptiesTheList) {
    for (int i = 0; i < 5; i++)
        spawn_popup(i + 1, 100, 64);
    EXPECT_EQ(popup_count(), 5);
    clear_popups();
    EXPECT_EQ(popups, nullptr);
    update_popups();
    EXPECT_EQ(popups, nullptr);
}

// A clear in row 2 of the left well, as the match loop sees it tick by tick.
TEST_F(PopupsTest, ClearInRowTwoShowsItsPopupForThirtyOneTicks) {
    Player *p = still_player();
    // Eleven strings fill rows 1 to 11, which puts the three 1s in rows 2 to 4. The blocks below
    // hold them up without forming a line themselves.
    load_well(p, {"......", "1.....", "1.....", "1.....", "2.....", "3.....", "4.....", "2.....",
                  "3.....", "4.....", "2....."});
    run_ticks(1);
    ASSERT_EQ(popup_count(), 1);
    // The popup starts at 48 + 64 - 32 = 80 and the same tick moves it to 79. Tick 31 brings it to
    // 49, tick 32 to the edge at 48, and tick 33 removes it.
    EXPECT_EQ(popups->y, 79);
    EXPECT_EQ(popups->x, 64);
    run_ticks(30);
    EXPECT_EQ(popups->y, 49);
    run_ticks(2);
    EXPECT_EQ(popup_count(), 0);
}
