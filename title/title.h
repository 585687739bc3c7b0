// Title effect: grey sparks bursting from the middle behind the title picture.
#pragma once

#include <allegro.h>

constexpr int PARTICLE_COUNT = 250;

struct Particle {
    float x;    // pixels
    float y;    // pixels
    float vx;   // pixels per frame
    float vy;   // pixels per frame
    float fade; // brightness 0..1
};

extern Particle particles[PARTICLE_COUNT];
extern BITMAP *frame_buffer; // 640x480, lives for one run

// Runs until a key is pressed (the key stays buffered) or the window is closed.
void run_title_effect();
