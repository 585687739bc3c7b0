// Well simulation: the one way in. Player records, their cells and action groups, the tick
// update, and the chain popups. The well makes its own pictures (block tiles, backgrounds, chain
// pictures) but puts nothing on the screen except draw_popups.
#pragma once
#include <cstdint>

#include <allegro.h>

#include "shell/input.h" // PlayerKey and PlayerInput, the order and record of a player's controls

constexpr int WELL_COLUMNS = 6;
constexpr int WELL_ROWS = 12;    // visible rows 0..11
constexpr int INCOMING_ROW = 12; // the row rising in from below
constexpr int CELL_SIZE = 32;    // pixels
constexpr int WELL_WIDTH = 192;  // pixels
constexpr int WELL_HEIGHT = 384; // pixels
constexpr int BLOCK_COLOURS = 5; // colours 1..5; 0 is empty
constexpr int CHAIN_IMAGE_COUNT = 12;

enum CellState : uint8_t { IDLE, SWAPPING, MATCHED, CLEARING, HOVERING, FALLING, RESERVED };

struct Cell {
    uint8_t colour; // 0 empty, 1..5 block colour and index into block_tiles
    CellState state;
    int8_t fall_offset;  // pixels added to the drawn y while falling
    int8_t slide_offset; // pixels added to the drawn x while swapping
    uint8_t hover_timer; // ticks left before a hovering block falls
};

enum GroupKind : uint8_t { CLEAR_GROUP = 1, SWAP_GROUP = 2 };

struct GroupCell {
    int8_t row;
    int8_t col; // for a swap, the left cell of the two
    GroupCell *next;
};

struct ActionGroup {
    GroupCell *members; // newest first
    int8_t timer;       // countdown, 2 per group pass: 120 for a clear, 1 for a swap
    uint8_t kind;       // GroupKind
    ActionGroup *next;  // older group
};

// Where the wells sit on the screen (Player::well_x, well_y): player 1 left, player 2 right.
constexpr int16_t WELL_TOP = 48;            // screen y of both wells' top edge
constexpr int16_t WELL_LEFT[2] = {64, 384}; // screen x of each player's well

struct Player {
    // [row][column]; row 12 is the incoming row
    Cell cells[WELL_ROWS + 1][WELL_COLUMNS];
    BITMAP *background;           // owned, 192x384
    BITMAP *view;                 // owned sub-bitmap of back_buffer, 192x384
    BITMAP *cursor_frames[2];     // borrowed from the datafile
    int16_t well_x;               // screen pixels
    int16_t well_y;               // screen pixels
    int8_t cursor_col;            // left column of the cursor, 0..4
    int8_t cursor_row;            // 0..11
    int16_t busy;                 // 1 while any group is pending
    int8_t scroll;                // pixels risen into the current row, 0..31
    int16_t rise_delay;           // ticks between pixels of rise, 5..60
    uint8_t rise_countdown;       // ticks to the next pixel of rise
    int8_t chain;                 // clears since the stack last rose a pixel
    ActionGroup *groups;          // owned, newest first
    uint8_t keys[KEY_ROLE_COUNT]; // scancodes, in PlayerKey order
    PlayerInput input;            // this tick's, filled as each tick starts; zeroed at creation
    int32_t score;
    uint8_t topped_out; // blocks reached row 0 at a row shift
};

extern Player *players;      // player_count records, between create_players and destroy_players
extern uint8_t player_count; // 1 or 2
extern BITMAP *block_tiles[BLOCK_COLOURS + 1]; // 32x32, by colour

void create_players(uint8_t count);
void init_player(Player *player);
void place_well(uint8_t index, BITMAP *parent, int16_t x, int16_t y);
void destroy_players();

// One logic tick for every player, starting with each player's input; true when a player topped
// out during this call.
bool update_players();
// True only on the first test that finds the player's control down, from the key or the pad, after
// a test found it up (take_press on this tick's record).
bool key_pressed_once(Player *player, PlayerKey role);

ActionGroup *new_group(ActionGroup **list, uint8_t kind);
GroupCell *add_group_cell(ActionGroup *group, int8_t row, int8_t col);

struct Popup {
    BITMAP *image; // borrowed from chain_images
    int16_t y;     // screen pixels
    int16_t x;     // screen pixels
    int8_t dy;     // pixels per update
    int8_t dx;     // pixels per update
    int16_t life;  // updates left before removal
    Popup *next;   // older popup
};

extern BITMAP *chain_images[CHAIN_IMAGE_COUNT]; // picture for chain value i + 1
extern Popup *popups;                           // newest first, both players

void cut_chain_images();
void spawn_popup(int8_t chain, int16_t y, int16_t x);
void update_popups();
void draw_popups(BITMAP *target);
// Frees every popup; a match starts with none.
void clear_popups();
