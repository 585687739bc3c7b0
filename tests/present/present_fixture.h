// Hand-made players and colour helpers for the presentation tests.
#pragma once
#include <gtest/gtest.h>

#include <allegro.h>

#include <ostream>

#include "well/well.h"

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};
inline std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb rgb_of(int colour);
Rgb rgb_at(BITMAP *bitmap, int x, int y);
// What the library's blender makes of over drawn at alpha onto under.
Rgb blended(int over, int under, int alpha);

// The plain colour of the hand-made wells' backgrounds.
extern int fixture_well_colour;

// Twelve 32x32 chain pictures of the test catalogue's colours, unless start-up's are there.
void make_test_chain_images();

// Six 32x32 tiles of the test catalogue's colours in block_tiles, replacing any earlier set.
void make_test_tiles();
// count players with views in back_buffer where the game puts them (WELL_LEFT, WELL_TOP): empty
// wells over a plain background, a full incoming row, scroll 0, cursor at row 5 column 2, keys on
// no key.
void make_test_players(uint8_t count, BITMAP *back_buffer);
// Frees what make_test_players made, groups left by the simulation included.
void free_test_players();
