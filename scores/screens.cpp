// The name entry after a match and the table screen, both over a darkened copy of the screen.
#include <cstdio>
#include <cstring>

#include "fields.h"
#include "scores.h"
#include "shell/shell.h"
#include "well/well.h"

constexpr int BACKDROP_ALPHA = 192;
constexpr int NAME_BAND_HEIGHT = 50; // pixels wiped behind the name before each redraw

void draw_shadow_text(BITMAP *target, FONT *text_font, int16_t x, int16_t y, int colour,
                      const char *text) {
    int half = text_length(text_font, text) / 2;
    // textout_ex never reads the text as a format; -1 keeps the background.
    textout_ex(target, text_font, text, x - half + 2, y + 2, black, -1);
    textout_ex(target, text_font, text, x - half, y, colour, -1);
}

// The two screen copies every score screen works on; false (nothing left made) if either fails.
static bool make_copies(BITMAP **saved_screen, BITMAP **backdrop) {
    *saved_screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    *backdrop = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (*saved_screen != nullptr && *backdrop != nullptr) return true;
    if (*saved_screen != nullptr) destroy_bitmap(*saved_screen);
    if (*backdrop != nullptr) destroy_bitmap(*backdrop);
    return false;
}

// Copies the screen into both and darkens the backdrop. The translucent mode stays in force.
static void darken_copy(BITMAP *saved_screen, BITMAP *backdrop) {
    blit(frame, saved_screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    blit(frame, backdrop, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    set_trans_blender(0, 0, 0, BACKDROP_ALPHA);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    rectfill(backdrop, 0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, black);
}

static void put_back(BITMAP *saved_screen, BITMAP *backdrop) {
    blit(saved_screen, frame, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    show_frame();
    destroy_bitmap(saved_screen);
    destroy_bitmap(backdrop);
}

static bool is_name_character(int code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || code == ' ';
}

// Edits the name until Enter confirms a non-empty one. A closed window ends the editing with
// the name as it stands, or the offered one if nothing is left, so no score is lost.
static void edit_name(BITMAP *backdrop, char name[NAME_MAX_TYPED + 1], const char *offered) {
    FONT *text_font = asset_font(TEXT_FONT);
    int green = makecol(NAME_RED, NAME_GREEN, NAME_BLUE);
    // Emptied once, so that the key which ended the match is not taken; not before each key, as
    // the game once did: keys typed while the band is redrawn after the retrace would be lost.
    flush_keys();
    for (;;) {
        vsync();
        blit(backdrop, frame, 0, NAME_TOP, 0, NAME_TOP, SCREEN_WIDTH, NAME_BAND_HEIGHT);
        draw_shadow_text(frame, text_font, SCREEN_WIDTH / 2, NAME_TOP, green, name);
        show_frame();
        int code = wait_for_key() & 0xff;
        size_t length = strlen(name);
        if (close_requested) {
            if (length == 0) snprintf(name, NAME_MAX_TYPED + 1, "%s", offered);
            return;
        }
        if (is_name_character(code)) {
            if (length < NAME_MAX_TYPED) {
                name[length] = static_cast<char>(code);
                name[length + 1] = '\0';
            }
        } else if (code == BACKSPACE_CHAR) {
            if (length > 0) name[length - 1] = '\0';
        } else if (code == ENTER_CHAR && length > 0) {
            return;
        }
    }
}

void high_score_dialog(const char *initial_name, int32_t score) {
    int row = table_row_for(score);
    if (row < 0) return;
    BITMAP *saved_screen, *backdrop;
    if (!make_copies(&saved_screen, &backdrop)) return;
    darken_copy(saved_screen, backdrop);
    draw_shadow_text(backdrop, asset_font(HEADING_FONT), SCREEN_WIDTH / 2, NEW_HIGH_SCORE_TOP,
                     highlight, "New High Score!");
    draw_shadow_text(backdrop, asset_font(TEXT_FONT), SCREEN_WIDTH / 2, NAME_PROMPT_TOP, white,
                     "Enter your Name:");
    blit(backdrop, frame, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    show_frame();

    char name[NAME_MAX_TYPED + 1];
    snprintf(name, sizeof name, "%s", initial_name);
    edit_name(backdrop, name, initial_name);
    put_back(saved_screen, backdrop);
    if (name[0] == '\0') return;

    insert_score(row, name, score);
    // Kept at once: a kill, a crash or a lost display later must not take the name with it.
    save_scores_or_give_up();
}

void save_scores_or_give_up() {
    const char *failure = save_scores();
    if (failure == nullptr) return;
    // The fatal exit would try this same save again and add a second failure to the message.
    before_fatal_exit = nullptr;
    fatal_error(failure);
}

void enter_high_scores() {
    for (int i = 0; i < player_count; i++) {
        char name[NAME_MAX_TYPED + 1];
        snprintf(name, sizeof name, "Player %i", i + 1);
        high_score_dialog(name, players[i].score);
    }
}

void show_high_scores() {
    BITMAP *saved_screen, *backdrop;
    if (!make_copies(&saved_screen, &backdrop)) return;
    darken_copy(saved_screen, backdrop);
    draw_shadow_text(backdrop, asset_font(HEADING_FONT), SCREEN_WIDTH / 2, TABLE_HEADING_TOP,
                     highlight, "HIGH SCORES");
    FONT *text_font = asset_font(TEXT_FONT);
    for (int row = 0; row < SCORE_ROWS; row++) {
        char text[SCORE_FIELD];
        int16_t top = TABLE_ROW_TOP + TABLE_ROW_PITCH * row;
        copy_field(text, score_table.names[row]);
        draw_shadow_text(backdrop, text_font, TABLE_NAME_CENTRE, top, white, text);
        copy_field(text, score_table.score_texts[row]);
        draw_shadow_text(backdrop, text_font, TABLE_SCORE_CENTRE, top, white, text);
    }
    blit(backdrop, frame, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    show_frame();
    flush_keys();
    wait_for_key();
    put_back(saved_screen, backdrop);
}
