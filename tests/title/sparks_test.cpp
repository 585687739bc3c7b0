// The spark rules frame by frame, and whole runs of the effect on the stand-in screen.
#include <gtest/gtest.h>

#include <allegro.h>
// _drawing_mode: the only way to read the mode back.
#include <allegro/internal/aintern.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "support/test_allegro.h"
#include "title/title.h"

namespace {

TEST(Spawn, DrawsXThenYThenBothSpeedsFromRand) {
    for (unsigned seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        srand(seed);
        int draws[5];
        for (int &draw : draws)
            draw = rand();

        srand(seed);
        Particle particle;
        spawn_particle(particle, 0.5f);
        EXPECT_EQ(particle.x, 310 + draws[0] % 20);
        EXPECT_EQ(particle.y, 230 + draws[1] % 20);
        EXPECT_NEAR(particle.vx, (draws[2] % 400) / 100.0 - 2, 1e-5);
        EXPECT_NEAR(particle.vy, (draws[3] % 400) / 100.0 - 2, 1e-5);
        EXPECT_EQ(particle.fade, 0.5f);
        EXPECT_EQ(rand(), draws[4]); // four draws, no more
    }
}

TEST(Spawn, CoversTheBoxAndTheSpeedRangeAndNothingElse) {
    srand(99);
    std::set<float> xs, ys;
    std::set<long> hundredths;
    for (int i = 0; i < 20000; i++) {
        Particle particle;
        spawn_particle(particle, 0);
        xs.insert(particle.x);
        ys.insert(particle.y);
        for (float speed : {particle.vx, particle.vy}) {
            long step = std::lround(speed * 100);
            ASSERT_NEAR(speed, step / 100.0, 1e-5);
            hundredths.insert(step);
        }
    }
    std::set<float> box_x, box_y;
    for (int i = 0; i < 20; i++) {
        box_x.insert(310 + i);
        box_y.insert(230 + i);
    }
    EXPECT_EQ(xs, box_x);
    EXPECT_EQ(ys, box_y);
    EXPECT_EQ(hundredths.size(), 400u);
    EXPECT_EQ(*hundredths.begin(), -200);
    EXPECT_EQ(*hundredths.rbegin(), 199);
}

// A particle that stays on the frame lives until its brightness passes 1; within a life the
// fade only grows, so a drop marks the reset.
TEST(Move, BrightnessResetsOnTheLastFrameOfALife) {
    struct Life {
        float start_fade;
        int reset_frame;
        int first_grey; // in the life's first frame after the start
    };
    const Life lives[] = {{0, 201, 1}, {RESET_FADE, 171, 39}};
    for (const Life &life : lives) {
        SCOPED_TRACE(life.start_fade);
        Particle particle = {320, 240, 0, 0, life.start_fade};
        std::vector<int> greys;
        int frame = 1;
        for (; frame <= 1000; frame++) {
            float before = particle.fade;
            move_particle(particle);
            if (particle.fade < before) break;
            greys.push_back(particle_grey(particle));
        }
        EXPECT_EQ(frame, life.reset_frame);
        EXPECT_EQ(particle.fade, RESET_FADE);
        EXPECT_EQ(particle_grey(particle), 38); // the reset frame draws the new life
        ASSERT_FALSE(greys.empty());
        EXPECT_EQ(greys.front(), life.first_grey);
        EXPECT_EQ(greys.back(), 254);
        EXPECT_TRUE(std::is_sorted(greys.begin(), greys.end()));
    }
}

TEST(Move, ResetsOnlyStrictlyOffTheFrame) {
    struct Case {
        float x, y, vx, vy;
        bool reset;
    };
    const Case cases[] = {
        {639, 240, 1, 0, false},      // x exactly 640
        {320, 479, 0, 1, false},      // y exactly 480
        {1, 1, -1, -1, false},        // the corner (0, 0)
        {639.5f, 240, 1, 0, true},    // x past 640
        {320, 479.5f, 0, 1, true},    // y past 480
        {0.5f, 240, -1, 0, true},     // x -0.5, which truncates to 0
        {320, 0.25f, 0, -0.5f, true}, // y -0.25
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " by " << c.vx << "," << c.vy);
        Particle particle = {c.x, c.y, c.vx, c.vy, 0.5f};
        move_particle(particle);
        if (c.reset) {
            EXPECT_EQ(particle.fade, RESET_FADE);
            EXPECT_GE(particle.x, 310);
            EXPECT_LE(particle.x, 329);
        } else {
            EXPECT_EQ(particle.x, c.x + c.vx);
            EXPECT_EQ(particle.y, c.y + c.vy);
            EXPECT_EQ(particle.fade, 0.5f + 0.005f);
        }
    }
}

// Whatever the speeds, what is drawn is never brighter than full nor at a negative position.
TEST(Move, DrawnParticlesStayInRange) {
    srand(2024);
    Particle sparks[PARTICLE_COUNT];
    for (Particle &particle : sparks)
        spawn_particle(particle, 0);
    int resets = 0;
    for (int frame = 0; frame < 1500; frame++) {
        for (Particle &particle : sparks) {
            float before = particle.fade;
            move_particle(particle);
            if (particle.fade < before) resets++;
            ASSERT_LE(particle.fade, 1.0f);
            ASSERT_GE(static_cast<int>(particle.x), 0);
            ASSERT_GE(static_cast<int>(particle.y), 0);
            ASSERT_GE(particle_grey(particle), 1);
            ASSERT_LE(particle_grey(particle), 254);
        }
    }
    EXPECT_GT(resets, PARTICLE_COUNT); // both kinds of reset happened many times over
}

TEST(Draw, OnePixelInTheCurrentDrawingMode) {
    BITMAP *bitmap = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    struct Case {
        Particle particle;
        bool translucent;
        int at_x, at_y; // -1: nothing drawn
        int grey;       // expected level, within the 16-bit format's steps
    };
    const Case cases[] = {
        {{10.9f, 20.7f, 0, 0, 1.0f}, false, 10, 20, 255},
        {{0.2f, 479.9f, 0, 0, 0.5f}, false, 0, 479, 127},
        {{10.9f, 20.7f, 0, 0, 1.0f}, true, 10, 20, 128},
        {{640, 240, 0, 0, 1.0f}, false, -1, -1, 0},
        {{320, 480, 0, 0, 1.0f}, false, -1, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.particle.x << "," << c.particle.y);
        clear_bitmap(bitmap);
        if (c.translucent) {
            set_trans_blender(0, 0, 0, 128);
            drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
        }
        draw_particle(bitmap, c.particle);
        solid_mode();
        int lit = 0;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++)
                if (getpixel(bitmap, x, y) != 0) {
                    lit++;
                    EXPECT_EQ(x, c.at_x);
                    EXPECT_EQ(y, c.at_y);
                    int pixel = getpixel(bitmap, x, y);
                    EXPECT_NEAR(getr(pixel), c.grey, 8);
                    EXPECT_NEAR(getg(pixel), c.grey, 4);
                    EXPECT_NEAR(getb(pixel), c.grey, 8);
                }
        EXPECT_EQ(lit, c.at_x < 0 ? 0 : 1);
    }
    destroy_bitmap(bitmap);
}

// Runs of the whole effect. A stand-in retrace wait presses a key after a chosen frame and
// notes whether music was playing.
constexpr int SAFETY_FRAMES = 1000;
int frames_before_key = 0;
int frames_shown = 0;
int frames_with_music = 0;
void (*counting_vsync)() = nullptr;
bool music_playing() { return installed_timer_interrupts() > 0 && midi_pos >= 0; }

void vsync_then_maybe_press() {
    counting_vsync();
    if (music_playing()) frames_with_music++;
    frames_shown++;
    // Past the frame the test expects to be the last, a key keeps a faulty effect from hanging.
    if (frames_shown == frames_before_key || frames_shown == SAFETY_FRAMES)
        simulate_keypress(key_value(KEY_Q, 'q'));
}

struct EffectRun : testing::Test {
    void SetUp() override {
        frames_with_music = 0;
        counting_vsync = gfx_driver->vsync;
        gfx_driver->vsync = vsync_then_maybe_press;
        frames_shown = 0;
        frames_before_key = 0;
        clear_keybuf();
        solid_mode();
    }
    void TearDown() override {
        gfx_driver->vsync = counting_vsync;
        clear_keybuf();
        solid_mode();
        close_requested = false;
    }
};

TEST_F(EffectRun, AKeyWaitingAtTheStartEndsItAfterOneFrameAndStaysBuffered) {
    clear_to_color(screen, makecol(90, 0, 0));
    simulate_keypress(key_value(KEY_SPACE, ' '));
    int vsyncs = vsync_count;
    run_title_effect();
    EXPECT_EQ(vsync_count - vsyncs, 1);
    EXPECT_EQ(frames_with_music, 1);
    EXPECT_FALSE(music_playing());
    ASSERT_TRUE(keypressed());
    EXPECT_EQ(readkey(), key_value(KEY_SPACE, ' '));
    EXPECT_FALSE(keypressed());
    EXPECT_EQ(frame_buffer, nullptr);

    // One move from the box, drawn at grey 1, which the 16-bit format shows as black.
    for (const Particle &particle : particles) {
        EXPECT_EQ(particle.fade, 0.005f);
        EXPECT_GE(particle.x - particle.vx, 310);
        EXPECT_LE(particle.x - particle.vx, 329);
        EXPECT_GE(particle.y - particle.vy, 230);
        EXPECT_LE(particle.y - particle.vy, 249);
    }
    for (int y = 0; y < SCREEN_HEIGHT; y += 7)
        for (int x = 0; x < SCREEN_WIDTH; x += 5)
            ASSERT_EQ(getpixel(screen, x, y), y < 100 ? test_title_colour : 0) << x << "," << y;
}

TEST_F(EffectRun, TheCloseButtonEndsItAfterOneFrame) {
    close_requested = true;
    int vsyncs = vsync_count;
    run_title_effect();
    EXPECT_EQ(vsync_count - vsyncs, 1);
    EXPECT_FALSE(keypressed());
}

TEST_F(EffectRun, WithoutAFrameBitmapNothingHappens) {
    int before = makecol(0, 90, 0);
    clear_to_color(screen, before);
    simulate_keypress(key_value(KEY_SPACE, ' '));
    set_color_depth(12); // no bitmap can be made at a depth the library lacks
    BITMAP *probe = create_bitmap(1, 1);
    EXPECT_EQ(probe, nullptr);
    if (probe) destroy_bitmap(probe);
    int vsyncs = vsync_count;
    run_title_effect();
    set_color_depth(16);
    EXPECT_EQ(vsync_count, vsyncs);
    EXPECT_EQ(installed_timer_interrupts(), 0); // no music either
    EXPECT_EQ(getpixel(screen, 320, 240), before);
    EXPECT_EQ(readkey(), key_value(KEY_SPACE, ' '));
}

// The screen after a run of a given number of frames; the particles as they were drawn last.
struct Shown {
    std::vector<int> pixels;
    std::vector<Particle> sparks;
};

Shown run_for(int frames, unsigned seed) {
    frames_shown = 0;
    frames_before_key = frames;
    srand(seed);
    run_title_effect();
    Shown shown;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            shown.pixels.push_back(getpixel(screen, x, y));
    shown.sparks.assign(particles, particles + PARTICLE_COUNT);
    return shown;
}

TEST_F(EffectRun, ShowsTheLastComposedFrameWithSparksUnderThePicture) {
    Shown shown = run_for(150, 31);
    EXPECT_EQ(frames_shown, 150);
    EXPECT_EQ(frames_with_music, 150);
    EXPECT_FALSE(music_playing());
    EXPECT_EQ(readkey(), key_value(KEY_Q, 'q'));

    // Later particles in index order cover earlier ones on the same pixel.
    std::map<std::pair<int, int>, int> sparks;
    for (const Particle &particle : shown.sparks) {
        int grey = particle_grey(particle);
        sparks[{static_cast<int>(particle.x), static_cast<int>(particle.y)}] =
            makecol(grey, grey, grey);
    }
    int visible = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int expected = 0;
            if (y < 100) {
                expected = test_title_colour;
            } else {
                auto spark = sparks.find({x, y});
                if (spark != sparks.end()) expected = spark->second;
            }
            if (y >= 100 && expected != 0) visible++;
            ASSERT_EQ(shown.pixels[y * SCREEN_WIDTH + x], expected) << x << "," << y;
        }
    EXPECT_GT(visible, PARTICLE_COUNT / 2);
}

// The effect sets no drawing mode: after the menu's translucent frame the sparks blend at the
// frame's alpha and show at about half brightness, while the picture is unchanged.
TEST_F(EffectRun, SparksBlendInTheModeLeftByTheMenu) {
    Shown solid = run_for(150, 77);
    EXPECT_EQ(_drawing_mode, DRAW_MODE_SOLID);
    clear_keybuf();

    set_trans_blender(0, 0, 0, 128);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    Shown blended = run_for(150, 77);
    EXPECT_EQ(_drawing_mode, DRAW_MODE_TRANS);

    long solid_green = 0, blended_green = 0;
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; i++) {
        if (i < 100 * SCREEN_WIDTH) {
            ASSERT_EQ(blended.pixels[i], solid.pixels[i]);
            continue;
        }
        solid_green += getg(solid.pixels[i]);
        blended_green += getg(blended.pixels[i]);
    }
    ASSERT_GT(solid_green, 0);
    EXPECT_NEAR(static_cast<double>(blended_green) / solid_green, 0.5, 0.05);
}

} // namespace
