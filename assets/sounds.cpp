// The five sound effects, synthesized from sines and band-limited waves; every one is scaled to
// the same peak level, well below clipping.
#include <cmath>
#include <cstdint>

#include "generator.h"

static const double TAU = 6.283185307179586;
static const double PEAK = 0.85; // of full scale

// A sound being built: seconds of floating-point samples.
struct Mix {
    std::vector<double> v;
};

static Mix silence(double seconds) {
    return Mix{std::vector<double>(size_t(seconds * SAMPLE_RATE))};
}

static double envelope(double t, double attack, double decay) {
    if (t < 0) return 0;
    double rise = t < attack ? t / attack : 1.0;
    return rise * std::exp(-(t - std::min(t, attack)) / decay);
}

// A bell-like tone: a fundamental with a few quieter, faster-dying inharmonic partials.
static void add_bell(Mix &m, double start, double freq, double gain, double decay) {
    static const double ratio[] = {1.0, 2.76, 5.40, 2.0};
    static const double level[] = {1.0, 0.35, 0.12, 0.25};
    for (size_t i = size_t(start * SAMPLE_RATE); i < m.v.size(); i++) {
        double t = double(i) / SAMPLE_RATE - start;
        double s = 0;
        for (int k = 0; k < 4; k++)
            s += level[k] * std::sin(TAU * freq * ratio[k] * t) *
                 envelope(t, 0.002, decay / (1 + k * 0.8));
        m.v[i] += gain * s;
    }
}

// A pulse wave of duty `duty` summed from its harmonics below 9 kHz (no aliasing), with a
// little vibrato once it has sounded for a while.
static void add_pulse(Mix &m, double start, double length, double freq, double duty, double gain,
                      double release) {
    size_t from = size_t(start * SAMPLE_RATE);
    size_t to = std::min(m.v.size(), size_t((start + length + release * 5) * SAMPLE_RATE));
    double phase = 0;
    for (size_t i = from; i < to; i++) {
        double t = double(i) / SAMPLE_RATE - start;
        double f = freq * (1 + 0.006 * std::sin(TAU * 6 * t) * std::min(1.0, t / 0.2));
        phase += f / SAMPLE_RATE;
        double s = 0;
        for (int k = 1; k * f < 9000; k++)
            s += 2 / (k * M_PI) * std::sin(k * M_PI * duty) * std::cos(TAU * k * phase);
        double env = t < 0.004 ? t / 0.004 : 1.0;
        if (t > length) env *= std::exp(-(t - length) / release);
        m.v[i] += gain * env * s;
    }
}

// A fixed-seed noise source, so the same code gives the same samples.
static double noise(uint32_t &seed) {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 23) - 1.0;
}

static Sound finish(Mix &m, double level = PEAK) {
    double peak = 1e-9;
    for (double s : m.v)
        peak = std::max(peak, std::fabs(s));
    // The last 10 ms fade out so the end never clicks.
    size_t fade = SAMPLE_RATE / 100;
    for (size_t i = 0; i < fade && i < m.v.size(); i++)
        m.v[m.v.size() - 1 - i] *= double(i) / fade;
    Sound out;
    for (double s : m.v)
        out.samples.push_back(int16_t(std::lround(s / peak * level * 32767)));
    return out;
}

Sound make_menu_sound() {
    // Two bright bell strokes, a fifth apart.
    Mix m = silence(0.7);
    add_bell(m, 0.0, 1318.5, 0.8, 0.22);
    add_bell(m, 0.085, 1975.5, 0.7, 0.28);
    return finish(m);
}

Sound make_start_sound() {
    // A quick rising arpeggio landing on a held octave with its fifth on top.
    Mix m = silence(1.0);
    const double notes[] = {523.25, 659.26, 783.99};
    for (int i = 0; i < 3; i++)
        add_pulse(m, 0.065 * i, 0.05, notes[i], 0.25, 0.45, 0.02);
    add_pulse(m, 0.195, 0.38, 1046.5, 0.25, 0.5, 0.12);
    add_pulse(m, 0.195, 0.38, 1567.98, 0.5, 0.22, 0.12);
    add_bell(m, 0.195, 2093.0, 0.25, 0.3);
    return finish(m);
}

Sound make_clear_sound() {
    // A bubbly pop: a sine that drops quickly in pitch after a click. The game plays it an
    // octave up, so it is voiced low here.
    Mix m = silence(0.26);
    uint32_t seed = 14;
    double phase = 0;
    for (size_t i = 0; i < m.v.size(); i++) {
        double t = double(i) / SAMPLE_RATE;
        double f = 520 + 1100 * std::exp(-t / 0.018);
        phase += f / SAMPLE_RATE;
        double body = std::sin(TAU * phase) + 0.3 * std::sin(2 * TAU * phase);
        double click = t < 0.004 ? noise(seed) * (1 - t / 0.004) : 0;
        m.v[i] = body * envelope(t, 0.0015, 0.06) + 0.5 * click;
    }
    add_bell(m, 0.01, 1567.98, 0.25, 0.05);
    return finish(m);
}

Sound make_warning_sound() {
    // Three high-low pairs of hard square beeps: a pitch range the music rarely sits in.
    Mix m = silence(0.95);
    for (int i = 0; i < 3; i++) {
        double t = 0.3 * i;
        add_pulse(m, t, 0.11, 1318.5, 0.5, 0.5, 0.01);
        add_pulse(m, t + 0.14, 0.11, 987.77, 0.5, 0.5, 0.01);
    }
    // Square waves are dense: a lower peak gives about the loudness of the others.
    return finish(m, 0.65);
}

Sound make_timeup_sound() {
    // A low buzzer under a struck gong that rings out.
    Mix m = silence(1.4);
    uint32_t seed = 16;
    static const double ratio[] = {1.0, 1.52, 2.0, 2.74, 3.31, 4.12, 5.43};
    static const double level[] = {1.0, 0.6, 0.5, 0.35, 0.3, 0.2, 0.15};
    for (size_t i = 0; i < m.v.size(); i++) {
        double t = double(i) / SAMPLE_RATE;
        double gong = 0;
        for (int k = 0; k < 7; k++)
            gong += level[k] * std::sin(TAU * 98 * ratio[k] * t + k) *
                    envelope(t, 0.004, 0.9 / (1 + 0.5 * k));
        double buzz = 0;
        for (int k = 1; k * 110 < 6000; k++)
            buzz += (std::sin(TAU * 110 * k * t) + std::sin(TAU * 116.5 * k * t)) / k;
        double buzz_env = t < 0.01 ? t / 0.01 : (t < 0.45 ? 1.0 : std::exp(-(t - 0.45) / 0.05));
        double strike = t < 0.02 ? noise(seed) * (1 - t / 0.02) : 0;
        m.v[i] = gong + 0.22 * buzz * buzz_env + 0.6 * strike;
    }
    return finish(m);
}
