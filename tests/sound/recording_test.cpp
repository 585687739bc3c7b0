// The recording analysis on made-up recordings whose content is known.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "recording.h"

namespace {

// A sound with no self-similarity: a rising sweep under a decaying envelope.
std::vector<float> sweep(size_t length) {
    std::vector<float> out(length);
    for (size_t i = 0; i < length; i++) {
        double t = double(i) / RECORDING_RATE;
        out[i] = float(std::sin(2 * M_PI * (300 + 4000 * t) * t) * std::exp(-3 * t));
    }
    return out;
}

std::vector<float> noise(size_t length, double amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0, amplitude);
    std::vector<float> out(length);
    for (float &v : out)
        v = float(normal(random));
    return out;
}

std::string temp_path(const char *name) { return testing::TempDir() + name; }

} // namespace

TEST(LoadRecording, ReadsUnsignedLittleEndianStereoAndDropsAPartialFrame) {
    std::string path = temp_path("recording_test.raw");
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const unsigned char bytes[] = {0x00, 0x80, 0xff, 0xff, // 0 left, 32767 right
                                   0x00, 0x00, 0x01, 0x80, // -32768 left, 1 right
                                   0x34, 0x12};            // half a frame, still being written
    fwrite(bytes, 1, sizeof bytes, file);
    fclose(file);

    Recording recording;
    ASSERT_TRUE(load_recording(path, &recording));
    ASSERT_EQ(recording.left.size(), 2u);
    EXPECT_EQ(recording.left[0], 0);
    EXPECT_EQ(recording.right[0], 32767);
    EXPECT_EQ(recording.left[1], -32768);
    EXPECT_EQ(recording.right[1], 1);
    EXPECT_FALSE(load_recording(temp_path("no_such_recording.raw"), &recording));
}

TEST(Measure, SilenceSineAndClipping) {
    Recording recording;
    recording.left.assign(RECORDING_RATE, 0);
    recording.right.assign(RECORDING_RATE, 0);
    Level silent = measure(recording, seconds(0, 1));
    EXPECT_EQ(silent.rms_dbfs, -200);
    EXPECT_EQ(silent.peak_dbfs, -200);
    EXPECT_EQ(silent.railed, 0u);

    for (size_t i = 0; i < recording.left.size(); i++)
        recording.left[i] = recording.right[i] =
            float(16384 * std::sin(2 * M_PI * 441 * i / 44100.0));
    Level sine = measure(recording, seconds(0, 1));
    EXPECT_NEAR(sine.peak_dbfs, -6.02, 0.05);
    EXPECT_NEAR(sine.rms_dbfs, -9.03, 0.05);
    EXPECT_EQ(sine.railed, 0u);

    recording.right[100] = 32767;
    recording.left[200] = -32768;
    EXPECT_EQ(measure(recording, seconds(0, 1)).railed, 2u);
    // Only the span is looked at, and a span past the end is cut short.
    EXPECT_EQ(measure(recording, seconds(0.5, 3)).railed, 0u);
}

TEST(FindTemplate, FindsAQuietSoundUnderNoiseWhereItWasMixed) {
    std::vector<float> templ = sweep(RECORDING_RATE / 4);
    std::vector<float> channel = noise(3 * RECORDING_RATE, 1500, 1);
    const long at = 54321;
    for (size_t i = 0; i < templ.size(); i++)
        channel[at + i] += 5000 * templ[i];

    Match found = find_template(channel, seconds(0, 3), templ);
    EXPECT_EQ(found.start, at);
    EXPECT_GT(found.correlation, 0.7);
    EXPECT_NEAR(template_gain(channel, found.start, templ), 5000, 150);

    // A span that leaves the sound out does not find it, and the other channel has none of it.
    Match elsewhere = find_template(channel, seconds(1.5, 3), templ);
    EXPECT_LT(elsewhere.correlation, 0.2);
    std::vector<float> other = noise(3 * RECORDING_RATE, 1500, 2);
    EXPECT_NEAR(template_gain(other, at, templ), 0, 150);
    EXPECT_EQ(find_template(channel, seconds(0, 0.1), templ).start, -1);
}

TEST(MixedTemplate, ConvertsUnsignedSamplesAndFollowsThePlaybackFrequency) {
    // A 22050 Hz 8-bit ramp: at frequency 1000 it lasts twice as many frames at 44100,
    // at 2000 (double speed) as many as it has.
    std::vector<uint8_t> ramp(1000);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = uint8_t(i % 256);
    std::vector<float> normal = mixed_template(ramp.data(), 8, false, 22050, ramp.size(), 1000);
    std::vector<float> fast = mixed_template(ramp.data(), 8, false, 22050, ramp.size(), 2000);
    EXPECT_NEAR(double(normal.size()), 2000, 3);
    EXPECT_NEAR(double(fast.size()), 1000, 3);
    EXPECT_FLOAT_EQ(normal[0], -1.0f);
    EXPECT_NEAR(normal[1], (-128 + 0.5) / 128.0, 1e-6); // halfway between the first two values
    EXPECT_FLOAT_EQ(fast[1], (1 - 128) / 128.0f);

    // 16-bit stereo: the mean of both sides, centred on 32768.
    const uint16_t frames[] = {32768 + 16384, 32768 - 16384, 65535, 65535, 0, 0};
    std::vector<float> stereo = mixed_template(frames, 16, true, 44100, 3, 1000);
    ASSERT_EQ(stereo.size(), 2u);
    EXPECT_FLOAT_EQ(stereo[0], 0.0f);
    EXPECT_NEAR(stereo[1], 1.0, 1e-4);
}
