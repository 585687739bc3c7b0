// Title effect: grey sparks bursting from the middle behind the title picture.
#pragma once

#include <allegro.h>

constexpr int PARTICLE_COUNT = 250;
constexpr float RESET_FADE = 0.15f; // brightness of a particle that starts a new life

struct Particle {
    float x;    // pixels
    float y;    // pixels
    float vx;   // pixels per frame
    float vy;   // pixels per frame
    float fade; // brightness 0..1
};

extern Particle particles[PARTICLE_COUNT];
extern BITMAP *frame_buffer; // 640x480, lives for one run

// Places a particle in the 20x20 box at the middle with a random speed; four rand() calls:
// x, y, vx, vy.
void spawn_particle(Particle &particle, float fade);
// One frame of a particle: move, brighten, and start anew once off the frame or past full.
void move_particle(Particle &particle);
// The grey level (0..255) the particle is drawn in.
int particle_grey(const Particle &particle);
// One pixel in the library's current drawing mode.
void draw_particle(BITMAP *bitmap, const Particle &particle);

// Runs until a key is pressed (the key stays buffered) or the window is closed. Skipped, music
// included, when the frame bitmap cannot be made.
void run_title_effect();
