// Wells built from text, keys held by hand, and ticks stepped one by one.
#include "well_fixture.h"

#include <cstdlib>

#include "support/test_allegro.h"

void load_well(Player *player, const WellText &rows) {
    for (int r = 0; r <= INCOMING_ROW; r++)
        for (int c = 0; c < WELL_COLUMNS; c++)
            player->cells[r][c] = Cell{0, IDLE, 0, 0, 0};
    // The text is aligned to the bottom: with 12 rows in the well, two strings give first = 10 and
    // fill rows 10 and 11. More strings than WELL_ROWS would make first negative.
    int first = WELL_ROWS - static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); i++)
        for (int c = 0; c < WELL_COLUMNS; c++) {
            char ch = rows[i][c];
            // Anything but '.' is read as a digit, so '3' becomes 3. Only the colour is set; the
            // state and offsets keep the reset values from above.
            player->cells[first + i][c].colour = ch == '.' ? 0 : ch - '0';
        }
    for (int c = 0; c < WELL_COLUMNS; c++)
        player->cells[INCOMING_ROW][c].colour = c % 3 + 1;
}

std::string rows_text(const Player *player, int first, int last) {
    std::string text;
    for (int r = first; r <= last; r++) {
        if (r > first) text += '|';
        for (int c = 0; c < WELL_COLUMNS; c++) {
            int colour = player->cells[r][c].colour;
            text += colour ? static_cast<char>('0' + colour) : '.';
        }
    }
    return text;
}

std::string states_text(const Player *player, int first, int last) {
    std::string text;
    for (int r = first; r <= last; r++) {
        if (r > first) text += '|';
        // The state's number is the index into the letters, so their order must match the values
        // of the states.
        for (int c = 0; c < WELL_COLUMNS; c++)
            text += "ISMCHFR"[player->cells[r][c].state];
    }
    return text;
}

int count_blocks(const Player *player) {
    int n = 0;
    // The incoming row counts too, so a well loaded from empty text already has WELL_COLUMNS
    // blocks.
    for (int r = 0; r <= INCOMING_ROW; r++)
        for (int c = 0; c < WELL_COLUMNS; c++)
            n += player->cells[r][c].colour != 0;
    return n;
}

int count_groups(const Player *player) {
    int n = 0;
    for (const ActionGroup *g = player->groups; g; g = g->next)
        n++;
    return n;
}

void hold(uint8_t scancode) { key[scancode] = 1; }
void release(uint8_t scancode) { key[scancode] = 0; }
void release_all_keys() {
    for (int i = 0; i < KEY_MAX; i++)
        key[i] = 0;
}

void run_ticks(int n) {
    for (int i = 0; i < n; i++) {
        update_players();
        update_popups();
    }
}

void WellTest::SetUp() {
    // The chain strip goes away with the first cut; every later test keeps those pictures.
    cut_chain_images();
    release_all_keys();
    played_sounds.clear();
    back_buffer = create_bitmap(640, 480);
    clear_bitmap(back_buffer);
    // Needs back_buffer, which start hands to place_well.
    start(1);
}

void WellTest::TearDown() {
    // The players go before the bitmap their wells were placed in.
    destroy_players();
    destroy_bitmap(back_buffer);
    clear_popups();
    release_all_keys();
}

void WellTest::start(int count) {
    // SetUp has already made one player, so a test that calls start(2) replaces it here.
    if (players) destroy_players();
    // Seeded before the players are created, so that random draws don't depend on earlier tests.
    srand(1);
    create_players(count);
    place_well(0, back_buffer, 64, 48);
    if (count == 2) place_well(1, back_buffer, 384, 48);
    clear_popups();
    played_sounds.clear();
}

// The pointer holds only until start or TearDown destroys the players.
Player *WellTest::still_player() {
    players[0].rise_countdown = 255;
    return &players[0];
}
