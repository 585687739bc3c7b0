// Reading what the game sent to the sound device: levels, clipping, and where a known sample
// was mixed in and how loud on each side.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

constexpr int RECORDING_RATE = 44100; // frames per second of the recording

// What a recorded program's allegro.cfg adds: 10 ms fragments. The null device behind the file
// has no clock and takes whatever it is given; with these small fragments the library hands it
// data in real time. Without them the file fills 2.3 times faster than real time, and the music
// comes out stretched and 2-3 LU too quiet; with them the recording matched a paced PipeWire null
// sink within 0.2 LU.
extern const char *const RECORDING_SOUND_SETTINGS;

// Writes folder/asound.conf, which turns ALSA's default output into the raw file output, and
// returns the environment entry that makes it ALSA's only configuration; "" when it cannot be
// written. Only that file: a system's configuration read before it (PipeWire's ALSA plugin, for
// one) would otherwise take the default output, and nothing would be recorded.
std::string recording_alsa_environment(const std::string &folder, const std::string &output);

// Stereo, as the library's mixer wrote it, each value centred on 0 (-32768..32767).
struct Recording {
    std::vector<float> left;
    std::vector<float> right;
};

// The file the ALSA file plugin writes: unsigned 16-bit little-endian stereo (silence 0x8000).
// Reads whole frames only, so a file still being written can be read at any time.
bool load_recording(const std::string &path, Recording *recording);

// Frames of a stretch of the recording; [from, to) is clamped to the recording.
struct Span {
    size_t from = 0;
    size_t to = 0;
};
Span seconds(double from, double to); // a span given in seconds
double frames_to_seconds(long frames);

// Seconds the recording at path holds so far, counted from its size.
double recorded_seconds(const std::string &path);
// Waits until the recording holds `until` seconds; false when it has not within timeout_ms.
bool wait_for_recording(const std::string &path, double until, int timeout_ms);
// The first moment, in seconds, that either side departs from silence; -1 for none yet.
double first_sound(const Recording &recording);

struct Level {
    double rms_dbfs = -200;  // both channels together; -200 for digital silence
    double peak_dbfs = -200; // the largest magnitude on either channel
    size_t railed = 0;       // values at either end of the 16-bit range: clipped
};
Level measure(const Recording &recording, Span span);
double to_dbfs(double magnitude); // relative to 32768

// A mono template of what the mixer makes of a sample played at frequency (1000 = as
// recorded): values -1..1 at the recording's rate, linearly interpolated.
std::vector<float> mixed_template(const void *data, int bits, bool stereo, int sample_rate,
                                  size_t length, int frequency);

// Where template is found in channel within span: the start frame with the largest normalised
// correlation (1 = the same shape, whatever the scale). -1 when the span is shorter than it.
struct Match {
    long start = -1;
    double correlation = 0;
};
Match find_template(const std::vector<float> &channel, Span span, const std::vector<float> &templ);

// Least-squares scale of template in channel at start: the amplitude the sample was mixed at
// (in 16-bit units per unit of template). Near 0 when the channel does not carry it.
double template_gain(const std::vector<float> &channel, long start,
                     const std::vector<float> &templ);
