// The loudness measurement on recordings made up of tones whose loudness the standard gives
// (EBU Tech 3341): that ffmpeg reads the recording's format, cuts the stretch asked for, and
// measures true peaks, not only samples.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loudness.h"
#include "recording.h"

namespace {

// A sine on both channels, peak at dbfs below full scale, written as the ALSA file plugin does.
struct Tone {
    double seconds;
    double frequency;
    double dbfs;
    double phase; // radians
};

std::string write_tones(const std::string &name, const std::vector<Tone> &tones) {
    std::string path = testing::TempDir() + name;
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return "";
    for (const Tone &tone : tones) {
        double amplitude = 32767 * std::pow(10, tone.dbfs / 20);
        long frames = std::lround(tone.seconds * RECORDING_RATE);
        for (long i = 0; i < frames; i++) {
            double t = double(i) / RECORDING_RATE;
            long v = std::lround(amplitude * std::sin(2 * M_PI * tone.frequency * t + tone.phase));
            unsigned value = unsigned(v + 0x8000);
            unsigned char frame[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value),
                                      uint8_t(value >> 8)};
            fwrite(frame, 1, 4, file);
        }
    }
    fclose(file);
    return path;
}

// A 1 kHz stereo sine at -23 dBFS reads -23.0 LUFS (Tech 3341, case 1), one at -33 dBFS reads
// -33.0 (case 2); each stretch of a recording holding both reads its own, the quietest 3 s
// included, and silence reads the standard's absolute gate with no peak at all.
TEST(Loudness, ReferenceTonesReadTheirLoudnessInTheStretchAsked) {
    std::string path =
        write_tones("tones.raw", {{5, 1000, -23, 0}, {5, 1000, -33, 0}, {2, 1000, -200, 0}});
    ASSERT_FALSE(path.empty());
    const double none = -INFINITY;
    struct Case {
        double from, to, lufs, peak, quietest_3s;
    } cases[] = {{0, 5, -23, -23, -23},
                 {5, 10, -33, -33, -33},
                 {0, 10, -25.6, -23, -33},
                 {10, 12, -70, none, -200}}; // too short for a 3 s measure
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " s to " + std::to_string(c.to) + " s");
        Loudness loudness;
        std::string why;
        ASSERT_TRUE(measure_loudness(path, c.from, c.to, &loudness, &why)) << why;
        EXPECT_NEAR(loudness.integrated_lufs, c.lufs, 0.1);
        EXPECT_NEAR(loudness.quietest_short_term_lufs, c.quietest_3s, 0.1);
        if (c.peak == none)
            EXPECT_EQ(loudness.true_peak_dbtp, none);
        else
            EXPECT_NEAR(loudness.true_peak_dbtp, c.peak, 0.2);
    }
}

// A quarter of the sample rate at 45 degrees: every sample lies 3 dB below the wave's crest,
// which only a true-peak meter sees (Tech 3341, the true-peak cases). The samples alone would
// read -9 dB; ffmpeg's meter reads the crest within about half a decibel.
TEST(Loudness, PeaksBetweenSamplesAreSeen) {
    std::string path = write_tones("between.raw", {{2, RECORDING_RATE / 4.0, -6, M_PI / 4}});
    ASSERT_FALSE(path.empty());
    Loudness loudness;
    std::string why;
    ASSERT_TRUE(measure_loudness(path, 0, 2, &loudness, &why)) << why;
    EXPECT_NEAR(loudness.true_peak_dbtp, -6, 1);
}

} // namespace
