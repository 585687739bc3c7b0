// The title effect: particle records, their per-frame rules, and the run with its music.
#include <cstdlib>

#include "shell/shell.h"
#include "title.h"

constexpr float FADE_STEP = 0.005f; // brightness gained per frame

Particle particles[PARTICLE_COUNT];
BITMAP *frame_buffer = nullptr;

void spawn_particle(Particle &particle, float fade) {
    // Separate statements keep the order of the draws fixed.
    particle.x = 310 + rand() % 20;
    particle.y = 230 + rand() % 20;
    particle.vx = (rand() % 400) * 0.01f - 2.0f;
    particle.vy = (rand() % 400) * 0.01f - 2.0f;
    particle.fade = fade;
}

void move_particle(Particle &particle) {
    particle.x += particle.vx;
    particle.y += particle.vy;
    if (particle.fade < 1) particle.fade += FADE_STEP;
    // Exactly 640 or 480 stays: its pixel is merely clipped away.
    if (particle.x > SCREEN_WIDTH || particle.y > SCREEN_HEIGHT || particle.x < 0 ||
        particle.y < 0 || particle.fade > 1)
        spawn_particle(particle, RESET_FADE);
}

int particle_grey(const Particle &particle) { return static_cast<int>(particle.fade * 255); }

void draw_particle(BITMAP *bitmap, const Particle &particle) {
    int grey = particle_grey(particle);
    putpixel(bitmap, static_cast<int>(particle.x), static_cast<int>(particle.y),
             makecol(grey, grey, grey));
}

// Sparks first, then the picture over them: its mask colour is where they show through.
static void compose_frame(BITMAP *bitmap) {
    clear_bitmap(bitmap);
    for (Particle &particle : particles) {
        move_particle(particle);
        draw_particle(bitmap, particle);
    }
    masked_blit(asset_bitmap(TITLE_BMP), bitmap, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
}

void run_title_effect() {
    frame_buffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!frame_buffer) return;

    for (Particle &particle : particles)
        spawn_particle(particle, 0);
    clear_bitmap(frame);
    play_midi(asset_midi(TITLE_MID), TRUE);

    // The retrace wait is the only pace: under X11 with the timer running it sleeps.
    do {
        compose_frame(frame_buffer);
        vsync();
        blit(frame_buffer, frame, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        show_frame();
    } while (!key_waiting());

    stop_midi();
    destroy_bitmap(frame_buffer);
    frame_buffer = nullptr;
}
