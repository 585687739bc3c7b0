// The name entry and the table screen, driven by scripted key presses on the memory screen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scores/scores.h"
#include "shell/shell.h"
#include "support/test_allegro.h"
#include "well/well.h"

static std::vector<int> script;
static bool typed_ahead;          // the whole script arrives at the first wait, before any is read
static size_t waits;              // key waits so far
static size_t snapshot_wait;      // the key wait at which the screen is copied
static BITMAP *first_wait_screen; // the screen as it was at that wait (the first one unless set)

// Feeds the next scripted key; a wait beyond the script closes the window, so a screen that
// waits once too often ends instead of hanging, and the test sees it in `waits`. One that goes
// on waiting after that is stopped outright.
static void feed_key() {
    if (waits == snapshot_wait)
        blit(screen, first_wait_screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (waits >= script.size())
        close_requested = true;
    else if (!typed_ahead)
        simulate_keypress(script[waits]);
    else if (waits == 0)
        for (int k : script)
            simulate_keypress(k);
    else if (!keypressed())
        close_requested = true; // the typed keys were lost
    waits++;
    if (waits > script.size() + 10) {
        fprintf(stderr, "the screen keeps waiting for keys after the window was closed\n");
        abort();
    }
}

static int letter(char c) {
    int code = c >= 'a' && c <= 'z' ? KEY_A + (c - 'a') : KEY_A + (c - 'A');
    return key_value(c == ' ' ? KEY_SPACE : code, c);
}

static const int ENTER = key_value(KEY_ENTER, ENTER_CHAR);
static const int BACKSPACE = key_value(KEY_BACKSPACE, BACKSPACE_CHAR);

static std::vector<int> typed(const std::string &text) {
    std::vector<int> keys;
    for (char c : text)
        keys.push_back(letter(c));
    return keys;
}

static std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A screen of many colours, white in the top-left corner so that darkening shows plainly.
static void paint_screen() {
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            putpixel(screen, x, y, makecol(x * 255 / 639, y * 255 / 479, (x ^ y) & 255));
    rectfill(screen, 0, 0, 39, 39, white);
}

static bool same_pixels(BITMAP *a, BITMAP *b) {
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
    return true;
}

// True when `text` shows as draw_shadow_text draws it with its top-left corner at (left, top):
// every glyph pixel in `colour`, no other pixel of its box in `colour`, and under each glyph
// pixel, 2 pixels right and down, the black shadow (or the text itself).
static testing::AssertionResult shows_text(BITMAP *b, int left, int top, int colour,
                                           const char *text) {
    FONT *text_font = asset_font(TEXT_FONT);
    int w = text_length(text_font, text), h = text_height(text_font);
    BITMAP *glyphs = create_bitmap(w + 2, h + 2);
    clear_to_color(glyphs, 0);
    textout_ex(glyphs, text_font, text, 0, 0, white, -1);
    testing::AssertionResult result = testing::AssertionSuccess();
    for (int y = 0; y < h + 2 && result; y++) {
        for (int x = 0; x < w + 2 && result; x++) {
            bool glyph = getpixel(glyphs, x, y) == white;
            int shown = getpixel(b, left + x, top + y);
            if (glyph != (shown == colour))
                result = testing::AssertionFailure()
                         << "\"" << text << "\" at (" << left << ", " << top << "): pixel (" << x
                         << ", " << y << ") " << (glyph ? "missing" : "extra");
            else if (glyph && getpixel(b, left + x + 2, top + y + 2) != black &&
                     getpixel(b, left + x + 2, top + y + 2) != colour)
                result = testing::AssertionFailure()
                         << "\"" << text << "\": no shadow at (" << x << ", " << y << ")";
        }
    }
    destroy_bitmap(glyphs);
    return result;
}

static testing::AssertionResult shows_centred(BITMAP *b, int centre, int top, int colour,
                                              const char *text) {
    return shows_text(b, centre - text_length(asset_font(TEXT_FONT), text) / 2, top, colour, text);
}

static int name_green() { return makecol(NAME_RED, NAME_GREEN, NAME_BLUE); }

// The white corner, darkened to about a quarter.
static bool darkened(BITMAP *b) {
    int p = getpixel(b, 5, 5);
    return getr(p) >= 48 && getr(p) <= 80 && getg(p) >= 48 && getg(p) <= 80 && getb(p) >= 48 &&
           getb(p) <= 80;
}

// The rows stand for the whole table: no file of an earlier case is left for a save to merge
// with, and no earlier entry is waiting to go in.
static void set_rows(const std::vector<const char *> &score_texts) {
    if (std::filesystem::is_regular_file("scores")) std::filesystem::remove("scores");
    unsaved_scores.clear();
    score_table = {};
    for (int row = 0; row < static_cast<int>(score_texts.size()); row++) {
        snprintf(score_table.names[row], SCORE_FIELD, "Holder %d", row);
        snprintf(score_table.score_texts[row], SCORE_FIELD, "%s", score_texts[row]);
    }
}

namespace fs = std::filesystem;

// Every test runs in a fresh empty folder, since an entered name is saved to "scores" at once.
class ScoreScreens : public testing::Test {
  protected:
    FreshWorkingFolder working; // made before SetUp, removed after TearDown
    void SetUp() override {
        first_wait_screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        before = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        saved_hook = before_key_wait;
        before_key_wait = feed_key;
        waits = 0;
        snapshot_wait = 0;
        typed_ahead = false;
        close_requested = false;
        paint_screen();
        blit(screen, before, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    void TearDown() override {
        before_key_wait = saved_hook;
        close_requested = false;
        destroy_bitmap(first_wait_screen);
        destroy_bitmap(before);
    }
    void run_dialog(const std::vector<int> &keys, const char *initial, int32_t score) {
        script = keys;
        waits = 0;
        high_score_dialog(initial, score);
    }
    BITMAP *before;
    void (*saved_hook)();
};

struct Qualifying {
    const char *what;
    std::vector<const char *> table;
    int32_t score;
    int row; // -1: no dialog
};

TEST_F(ScoreScreens, TheFirstRowWhoseScoreIsNotHigherTakesTheEntry) {
    const std::vector<const char *> falling = {"1000", "900", "800", "700", "600",
                                               "500",  "400", "300", "200", "100"};
    const Qualifying cases[] = {
        {"fresh table, score 0", std::vector<const char *>(10, "0"), 0, 0},
        {"between rows", falling, 850, 2},
        {"equal goes above", falling, 800, 2},
        {"equal to row 9", falling, 100, 9},
        {"below every row", falling, 99, -1},
        {"hand-edited out of order", {"900", "100", "950", "50"}, 500, 1},
        {"12abc compares as 12", {"12abc", "5"}, 12, 0},
        {"12abc is above 11", {"12abc", "5"}, 11, 1},
        {"letters compare as 0", {"7", "abc"}, 0, 1},
        {"a huge text is the largest score", {"99999999999", "5"}, INT32_MAX, 0},
        {"a huge text does not wrap", {"3000000000", "5"}, 6, 1},
        {"negative scores", {"-5", "-20"}, -10, 1},
    };
    for (const Qualifying &c : cases) {
        SCOPED_TRACE(c.what);
        set_rows(c.table);
        ScoreTable old = score_table;
        run_dialog({ENTER}, "Player 1", c.score);
        if (c.row < 0) {
            EXPECT_EQ(waits, 0u) << "no dialog";
            EXPECT_EQ(memcmp(&score_table, &old, sizeof old), 0);
            EXPECT_TRUE(same_pixels(screen, before)) << "nothing drawn";
            continue;
        }
        EXPECT_EQ(waits, 1u);
        for (int row = 0; row < SCORE_ROWS; row++) {
            int from = row < c.row ? row : row - 1;
            if (row == c.row) {
                EXPECT_STREQ(score_table.names[row], "Player 1");
                EXPECT_EQ(score_table.score_texts[row], std::to_string(c.score));
            } else {
                EXPECT_STREQ(score_table.names[row], old.names[from]) << "row " << row;
                EXPECT_STREQ(score_table.score_texts[row], old.score_texts[from]) << "row " << row;
            }
        }
    }
}

struct Editing {
    const char *what;
    std::vector<int> keys;
    const char *entered;
};

TEST_F(ScoreScreens, TheNameTakesLettersSpacesAndBackspaceOnly) {
    const std::vector<int> erase_all(8, BACKSPACE);
    const Editing cases[] = {
        {"Enter at once", {ENTER}, "Player 1"},
        {"letters and spaces", typed("aZ q") + std::vector<int>{ENTER}, "Player 1aZ q"},
        {"backspace", {BACKSPACE, BACKSPACE, letter('x'), ENTER}, "Playerx"},
        {"backspace and Enter on an empty name do nothing",
         erase_all + std::vector<int>{BACKSPACE, ENTER, BACKSPACE, letter('A'), ENTER}, "A"},
        {"18 characters at most",
         typed("abcdefghij") + typed("kl ") +
             std::vector<int>{BACKSPACE, letter('m'), letter('n'), ENTER},
         "Player 1abcdefghim"},
        {"everything else is ignored",
         {key_value(KEY_1, '1'), key_value(KEY_0, '0'), key_value(KEY_STOP, '.'),
          key_value(KEY_5, '%'), key_value(KEY_MINUS, '_'), key_value(KEY_ESC, 27),
          key_value(KEY_LEFT, 0), key_value(KEY_RIGHT, 0), key_value(KEY_UP, 0),
          key_value(KEY_DOWN, 0), key_value(KEY_TAB, 9), key_value(KEY_DEL, 127),
          key_value(KEY_A, 0xe9), ENTER},
         "Player 1"},
    };
    for (const Editing &c : cases) {
        SCOPED_TRACE(c.what);
        set_rows(std::vector<const char *>(10, "0"));
        run_dialog(c.keys, "Player 1", 40);
        EXPECT_EQ(waits, c.keys.size()) << "every key, then no further wait";
        EXPECT_STREQ(score_table.names[0], c.entered);
        EXPECT_STREQ(score_table.score_texts[0], "40");
        EXPECT_TRUE(same_pixels(screen, before)) << "screen put back";
    }
}

TEST_F(ScoreScreens, EachPlayerInTurnAndPlayerTwoAboveAnEqualPlayerOne) {
    Player two[2] = {};
    players = two;
    player_count = 2;
    two[0].score = 300;
    two[1].score = 300;
    set_rows(std::vector<const char *>(10, "0"));
    script = {letter('a'), ENTER, ENTER};
    enter_high_scores();
    EXPECT_EQ(waits, 3u);
    EXPECT_STREQ(score_table.names[0], "Player 2");
    EXPECT_STREQ(score_table.names[1], "Player 1a");
    EXPECT_STREQ(score_table.score_texts[0], "300");
    EXPECT_STREQ(score_table.score_texts[1], "300");
    EXPECT_STREQ(score_table.names[2], "Holder 0");

    // A player who does not qualify sees nothing; the other one still gets the dialog.
    set_rows({"500", "400"});
    two[0].score = -1;
    two[1].score = 450;
    script = {ENTER};
    waits = 0;
    enter_high_scores();
    EXPECT_EQ(waits, 1u);
    EXPECT_STREQ(score_table.names[1], "Player 2");
    EXPECT_STREQ(score_table.names[2], "Holder 1");
    players = nullptr;
    player_count = 0;
}

TEST_F(ScoreScreens, TheDialogDrawsOverADarkenedCopyAndPutsTheScreenBack) {
    set_rows(std::vector<const char *>(10, "0"));
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    run_dialog({ENTER}, "Player 1", 5);
    BITMAP *shown = first_wait_screen;
    EXPECT_TRUE(darkened(shown));
    // "New High Score!" is 15 characters of 8 pixels: 120 wide, so its left edge is 260.
    EXPECT_TRUE(shows_text(shown, 260, NEW_HIGH_SCORE_TOP, highlight, "New High Score!"));
    EXPECT_TRUE(shows_centred(shown, SCREEN_WIDTH / 2, NAME_PROMPT_TOP, white, "Enter your Name:"));
    EXPECT_TRUE(shows_centred(shown, SCREEN_WIDTH / 2, NAME_TOP, name_green(), "Player 1"));
    EXPECT_TRUE(same_pixels(screen, before));
    // Primitives drawn later still blend at alpha 192, as the next screens expect.
    BITMAP *probe = create_bitmap(1, 1);
    clear_to_color(probe, black);
    putpixel(probe, 0, 0, white);
    EXPECT_NEAR(getr(getpixel(probe, 0, 0)), 192, 8);
    destroy_bitmap(probe);
}

TEST_F(ScoreScreens, EachKeyRedrawsTheNameAfterTheRetrace) {
    set_rows(std::vector<const char *>(10, "0"));
    int vsyncs = vsync_count;
    // Look at the screen during the last wait: the old, longer name must be wiped.
    snapshot_wait = 3;
    run_dialog({BACKSPACE, BACKSPACE, BACKSPACE, ENTER}, "Player 1", 5);
    EXPECT_EQ(vsync_count - vsyncs, 4);
    EXPECT_TRUE(
        shows_centred(first_wait_screen, SCREEN_WIDTH / 2, NAME_TOP, name_green(), "Playe"));
    int green = name_green();
    for (int y = NAME_TOP; y < NAME_TOP + 10; y++) {
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            if (x < 300 || x >= 342) {
                ASSERT_NE(getpixel(first_wait_screen, x, y), green) << x;
            }
        }
    }
}

// Keys typed faster than the band is redrawn wait in the buffer, and each is taken in turn.
TEST_F(ScoreScreens, KeysTypedWhileTheNameIsRedrawnAreAllKept) {
    set_rows(std::vector<const char *>(10, "0"));
    typed_ahead = true;
    int vsyncs = vsync_count;
    std::vector<int> keys = std::vector<int>(8, BACKSPACE) + typed("Wine Tester") +
                            std::vector<int>{BACKSPACE, letter('r'), ENTER};
    run_dialog(keys, "Player 1", 5);
    EXPECT_EQ(waits, keys.size()) << "one wait a key, and none left over";
    EXPECT_EQ(vsync_count - vsyncs, static_cast<int>(keys.size())) << "a redraw a key";
    EXPECT_STREQ(score_table.names[0], "Wine Tester");
}

// A key pressed before the dialog opens (the one that ended the match) is not taken.
TEST_F(ScoreScreens, AKeyPressedBeforeTheDialogIsNotTaken) {
    set_rows(std::vector<const char *>(10, "0"));
    simulate_keypress(letter('x'));
    simulate_keypress(BACKSPACE);
    run_dialog({ENTER}, "Player 1", 5);
    EXPECT_EQ(waits, 1u);
    EXPECT_STREQ(score_table.names[0], "Player 1");
}

TEST_F(ScoreScreens, TheTableShowsEveryRowAsWrittenAndPutsTheScreenBack) {
    set_rows({"900", "12abc", "%i", "", "7"});
    strcpy(score_table.names[1], "%s%n%x");
    strcpy(score_table.names[9], "ABCDEFGHIJKLMNOPQRS");
    script = {key_value(KEY_ESC, 27)};
    show_high_scores();
    EXPECT_EQ(waits, 1u);
    BITMAP *shown = first_wait_screen;
    EXPECT_TRUE(darkened(shown));
    EXPECT_TRUE(
        shows_centred(shown, SCREEN_WIDTH / 2, TABLE_HEADING_TOP, highlight, "HIGH SCORES"));
    for (int row = 0; row < SCORE_ROWS; row++) {
        SCOPED_TRACE(row);
        int top = TABLE_ROW_TOP + TABLE_ROW_PITCH * row;
        EXPECT_TRUE(shows_centred(shown, TABLE_NAME_CENTRE, top, white, score_table.names[row]));
        EXPECT_TRUE(
            shows_centred(shown, TABLE_SCORE_CENTRE, top, white, score_table.score_texts[row]));
    }
    EXPECT_TRUE(same_pixels(screen, before));
}

TEST_F(ScoreScreens, TheTableNeverDrawsPastAField) {
    // Every field full to its last byte: each text shows as its first 19 bytes.
    memset(&score_table, 'W', sizeof score_table);
    script = {ENTER};
    show_high_scores();
    const std::string nineteen(19, 'W');
    for (int row = 0; row < SCORE_ROWS; row++) {
        int top = TABLE_ROW_TOP + TABLE_ROW_PITCH * row;
        EXPECT_TRUE(
            shows_centred(first_wait_screen, TABLE_NAME_CENTRE, top, white, nineteen.c_str()));
        EXPECT_TRUE(
            shows_centred(first_wait_screen, TABLE_SCORE_CENTRE, top, white, nineteen.c_str()));
    }
}

TEST_F(ScoreScreens, AClosedWindowEndsEachScreenKeepingTheName) {
    // The table screen returns at once.
    set_rows({"900"});
    close_requested = true;
    show_high_scores();
    EXPECT_EQ(waits, 1u);
    EXPECT_TRUE(same_pixels(screen, before));

    // The dialog enters what was typed so far (the script runs dry, then the window closes).
    close_requested = false;
    set_rows(std::vector<const char *>(10, "0"));
    run_dialog(typed("ab"), "Player 1", 70);
    EXPECT_EQ(waits, 3u);
    EXPECT_STREQ(score_table.names[0], "Player 1ab");
    EXPECT_STREQ(score_table.score_texts[0], "70");
    EXPECT_TRUE(same_pixels(screen, before));

    // A name erased to nothing falls back to the offered one.
    close_requested = false;
    run_dialog(std::vector<int>(8, BACKSPACE), "Player 2", 80);
    EXPECT_STREQ(score_table.names[0], "Player 2");
    EXPECT_STREQ(score_table.score_texts[0], "80");
    EXPECT_STREQ(score_table.names[1], "Player 1ab");
}

TEST_F(ScoreScreens, AnEnteredNameIsSavedBeforeTheDialogReturns) {
    set_rows({"900", "100"});
    run_dialog(typed("Ann") + std::vector<int>{ENTER}, "", 500);
    std::string expected = "Holder 0\n900\nAnn\n500\nHolder 1\n100\n";
    for (int row = 3; row < SCORE_ROWS; row++)
        expected += "\n\n";
    EXPECT_EQ(read_file("scores"), expected);

    // A score that does not qualify shows no dialog and writes nothing.
    fs::remove("scores");
    set_rows(std::vector<const char *>(10, "900"));
    run_dialog({}, "Player 1", 5);
    EXPECT_FALSE(fs::exists("scores"));
}

TEST_F(ScoreScreens, ASaveThatFailsAfterTheNameEndsTheGameWithItsReasonOnce) {
    ASSERT_TRUE(fs::create_directory("scores"));
    set_rows({"900"});
    before_fatal_exit = save_scores;
    // Only the failure of this save, not a second attempt by the fatal exit added to it.
    EXPECT_EXIT(run_dialog({ENTER}, "Player 1", 500), testing::ExitedWithCode(1),
                "^StackSwap could not save the high scores: [^\n]*\\(Is a directory\\), so "
                "\"scores\" was left as it was\\.\n$");
    before_fatal_exit = nullptr;
    EXPECT_TRUE(fs::is_directory("scores"));
}
