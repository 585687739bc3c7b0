// The scores and the clock above and between the wells, and the darkened wells with their
// banners at the end of a match.
#include <cstdio>

#include "present.h"
#include "shell/shell.h"
#include "well/well.h"

// Text here is drawn with a transparent background (-1), so each per-frame redraw first copies a
// clean patch of the match background over the old digits, which would otherwise show through the
// new ones. The end-of-match pass instead draws into the players' well views, which live in the
// back buffer, so its result appears once the caller copies that buffer to the screen.
constexpr int TICKS_PER_MINUTE = 60 * TICKS_PER_SECOND;
constexpr int RESULTS_ALPHA = 192; // the wells keep a quarter of their brightness
constexpr int BANNER_SHADOW = 2;   // pixels right and down

static void restore(BITMAP *back_buffer, BITMAP *match_background, const ScreenBox &box) {
    blit(match_background, back_buffer, box.x, box.y, box.x, box.y, box.width, box.height);
}

void draw_scoreboard(BITMAP *back_buffer, BITMAP *match_background) {
    FONT *text_font = asset_font(TEXT_FONT);
    char text[32];

    restore(back_buffer, match_background, LEFT_SCORE_BOX);
    textprintf_ex(back_buffer, text_font, LEFT_SCORE_X, SCORE_TOP, white, -1, "%i",
                  players[0].score);

    if (player_count == 2) {
        restore(back_buffer, match_background, RIGHT_SCORE_BOX);
        // Formatted first only to measure it: the text starts its own width left of the fixed
        // right edge, so a longer score grows leftwards.
        snprintf(text, sizeof text, "%i", players[1].score);
        int width = text_length(text_font, text);
        textprintf_ex(back_buffer, text_font, RIGHT_SCORE_END - width, SCORE_TOP, white, -1, "%i",
                      players[1].score);
    }

    // Both divisions round down: at 7199 ticks, 7199 / 3600 gives 1 minute and the remaining 3599
    // / 60 gives 59, shown as 1:59. During the last 59 ticks the clock already reads 0:00.
    int minutes = time_left / TICKS_PER_MINUTE;
    int seconds = (time_left - TICKS_PER_MINUTE * minutes) / TICKS_PER_SECOND;
    snprintf(text, sizeof text, "%i:%02i", minutes, seconds);
    restore(back_buffer, match_background, CLOCK_BOX);
    int width = text_length(text_font, text);
    textprintf_ex(back_buffer, text_font, CLOCK_CENTRE - width / 2, CLOCK_TOP, white, -1, "%i:%02i",
                  minutes, seconds);
}

void draw_results() {
    // Blender and drawing mode are global Allegro state and stay set after the return. The fill
    // darkens what is already in the view, so a second call would darken it again, to a sixteenth.
    set_trans_blender(0, 0, 0, RESULTS_ALPHA);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    for (int i = 0; i < player_count; i++)
        rectfill(players[i].view, 0, 0, WELL_WIDTH, WELL_HEIGHT, black);
    // A one-player match has nobody to compare with, so it ends darkened but without a banner.
    if (player_count != 2) return;

    const char *banners[2];
    if (players[0].score > players[1].score) {
        banners[0] = "WIN!";
        banners[1] = "LOSE";
    } else if (players[1].score > players[0].score) {
        banners[0] = "LOSE";
        banners[1] = "WIN!";
    } else {
        banners[0] = banners[1] = "TIE!";
    }

    FONT *heading_font = asset_font(HEADING_FONT);
    int half_height = text_height(heading_font) / 2;
    int centre_x = WELL_WIDTH / 2;
    int centre_y = WELL_HEIGHT / 2;
    // The shadows first, then the white texts over them.
    for (int i = 0; i < 2; i++)
        textout_ex(players[i].view, heading_font, banners[i],
                   centre_x - text_length(heading_font, banners[i]) / 2 + BANNER_SHADOW,
                   centre_y - half_height + BANNER_SHADOW, black, -1);
    for (int i = 0; i < 2; i++)
        textout_ex(players[i].view, heading_font, banners[i],
                   centre_x - text_length(heading_font, banners[i]) / 2, centre_y - half_height,
                   white, -1);
}
