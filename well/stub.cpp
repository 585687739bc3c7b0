// Placeholder until the simulation lands.
#include "well.h"
// Stays null with player_count at 0, since create_players does nothing here: loops over the count
// run zero times, and no record exists to be read.
Player *players;
uint8_t player_count;
BITMAP *block_tiles[BLOCK_COLOURS + 1];
uint8_t key_latch[256];
BITMAP *chain_images[CHAIN_IMAGE_COUNT];
Popup *popups;
void create_players(uint8_t) {}
void init_player(Player *) {}
void place_well(uint8_t, BITMAP *, int16_t, int16_t) {}
void destroy_players() {}
bool update_players() { return false; }
bool key_pressed_once(uint8_t) { return false; }
void cut_chain_images() {}
void spawn_popup(int8_t, int16_t, int16_t) {}
void update_popups() {}
void draw_popups(BITMAP *) {}
void clear_popups() {}
