// Chain popups: the twelve chain pictures, and the pictures floating up from fresh clears.
#include <cstdlib>

#include "shell/shell.h"
#include "well.h"

BITMAP *chain_images[CHAIN_IMAGE_COUNT];
Popup *popups;

constexpr int POPUP_LIFE = 32; // updates a popup moves before it goes

// The strip is freed once cut and its entry left null; a second call keeps the pictures of the
// first.
void cut_chain_images() {
    BITMAP *strip = asset_bitmap(CHAIN_BMP);
    if (strip) {
        for (int i = 0; i < CHAIN_IMAGE_COUNT; i++) {
            chain_images[i] = create_bitmap(CELL_SIZE, CELL_SIZE);
            if (!chain_images[i])
                fatal_error("StackSwap ran out of memory for the chain pictures.");
            blit(strip, chain_images[i], CELL_SIZE * i, 0, 0, 0, CELL_SIZE, CELL_SIZE);
        }
        destroy_bitmap(strip);
        assets[CHAIN_BMP].dat = nullptr;
    }
    clear_popups();
}

// Chains past the last picture show the picture of chain 2.
void spawn_popup(int8_t chain, int16_t y, int16_t x) {
    Popup *popup = static_cast<Popup *>(malloc(sizeof(Popup)));
    if (!popup) return; // the clear goes on without its picture
    popup->image =
        chain >= 1 && chain <= CHAIN_IMAGE_COUNT ? chain_images[chain - 1] : chain_images[1];
    popup->y = y;
    popup->x = x;
    popup->dy = -1;
    popup->dx = 0;
    popup->life = POPUP_LIFE;
    popup->next = popups;
    popups = popup;
}

void update_popups() {
    Popup **link = &popups;
    while (Popup *popup = *link) {
        if (popup->life == 0) {
            *link = popup->next;
            free(popup);
            continue;
        }
        popup->life--;
        popup->x += popup->dx;
        popup->y += popup->dy;
        link = &popup->next;
    }
}

// Newest first, so an older popup covers a newer one. Popups vanish at the wells' top edge.
void draw_popups(BITMAP *target) {
    for (const Popup *popup = popups; popup; popup = popup->next)
        if (popup->y > WELL_TOP) draw_sprite(target, popup->image, popup->x, popup->y);
}

void clear_popups() {
    while (Popup *popup = popups) {
        popups = popup->next;
        free(popup);
    }
}
