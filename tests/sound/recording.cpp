// Analysis of a recording of the game's sound output.
#include "recording.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <thread>

using Complex = std::complex<double>;

// Turns a raw stereo capture into figures a test can check. load_recording fills two channels of
// values centred on zero, and measure and first_sound read both of them. A search for a known
// sample takes three steps: mixed_template brings it to the recording's rate, find_template slides
// it along one channel by FFT correlation, and template_gain takes the start found and returns the
// scale it was mixed at. Positions are frame indexes, converted by seconds and frames_to_seconds.
// recorded_seconds and wait_for_recording look at the file's size alone, so a caller can pace
// itself on a file still growing.
const char *const RECORDING_SOUND_SETTINGS = "\n[sound]\nalsa_fragsize = 441\n";

std::string recording_alsa_environment(const std::string &folder, const std::string &output) {
    std::string path = folder + "/asound.conf";
    FILE *file = fopen(path.c_str(), "w");
    if (!file) return "";
    // The null device by type, not by name: the name "null" is defined in the system's files.
    bool written = fprintf(file,
                           "pcm.!default {\n"
                           "    type file\n"
                           "    slave.pcm { type null }\n"
                           "    file \"%s\"\n"
                           "    format \"raw\"\n"
                           "}\n",
                           output.c_str()) > 0;
    // fclose comes first so that the file is closed even after a failed write; its result counts
    // because buffered text may reach the disk only here.
    if (fclose(file) != 0 || !written) return "";
    return "ALSA_CONFIG_PATH=" + path;
}

bool load_recording(const std::string &path, Recording *recording) {
    recording->left.clear();
    recording->right.clear();
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char frame[4];
    while (fread(frame, 1, 4, file) == 4) {
        // Joining the bytes by hand makes the result independent of the host's byte order: 0x00
        // 0x80 becomes 0x8000, then 0.
        recording->left.push_back(float((frame[0] | frame[1] << 8) - 0x8000));
        recording->right.push_back(float((frame[2] | frame[3] << 8) - 0x8000));
    }
    fclose(file);
    return true;
}

Span seconds(double from, double to) {
    Span span;
    // Negative times become frame 0 and fractions are cut: seconds(-0.1, 0.5) is frames 0 to
    // 22050. The end is not limited here; measure and find_template do that with clamp.
    span.from = size_t(std::max(0.0, from) * RECORDING_RATE);
    span.to = size_t(std::max(0.0, to) * RECORDING_RATE);
    return span;
}

static Span clamp(Span span, size_t length) {
    // The end is cut before the start is compared with it, so a span wholly past the data becomes
    // empty and to - from cannot wrap below zero.
    span.to = std::min(span.to, length);
    span.from = std::min(span.from, span.to);
    return span;
}

double to_dbfs(double magnitude) {
    // Half of full scale, 16384, gives -6.02. Zero has no logarithm, hence the fixed floor.
    return magnitude > 0 ? 20 * std::log10(magnitude / 32768.0) : -200;
}

Level measure(const Recording &recording, Span span) {
    span = clamp(span, recording.left.size());
    Level level;
    double sum = 0, peak = 0;
    for (size_t i = span.from; i < span.to; i++) {
        for (float v : {recording.left[i], recording.right[i]}) {
            sum += double(v) * v;
            peak = std::max(peak, double(std::fabs(v)));
            if (v <= -32768 || v >= 32767) level.railed++;
        }
    }
    // Each frame adds two values to the sum. An empty or silent span skips the division and keeps
    // Level's default of -200.
    size_t values = 2 * (span.to - span.from);
    if (values > 0 && sum > 0) level.rms_dbfs = to_dbfs(std::sqrt(sum / values));
    level.peak_dbfs = to_dbfs(peak);
    return level;
}

std::vector<float> mixed_template(const void *data, int bits, bool stereo, int sample_rate,
                                  size_t length, int frequency) {
    // The library's samples are unsigned; a stereo sample is heard as the mean of its sides.
    auto value = [&](size_t i) -> double {
        int sides = stereo ? 2 : 1;
        double sum = 0;
        for (int s = 0; s < sides; s++) {
            size_t k = i * sides + s;
            if (bits == 8)
                sum += (static_cast<const uint8_t *>(data)[k] - 128) / 128.0;
            else
                sum += (static_cast<const uint16_t *>(data)[k] - 32768) / 32768.0;
        }
        return sum / sides;
    };
    std::vector<float> out;
    // Source samples per output frame: 22050 Hz at frequency 1000 gives 0.5, so 1000 samples
    // become about 2000 frames; at frequency 2000 the step is 1.
    double step = double(sample_rate) * frequency / 1000.0 / RECORDING_RATE;
    // Interpolation reads sample i + 1, so the loop ends before the last sample: three samples at
    // step 1 give two values, and a length of 0 or 1 gives none.
    for (double position = 0; position + 1 < double(length); position += step) {
        size_t i = size_t(position);
        double f = position - i;
        out.push_back(float(value(i) * (1 - f) + value(i + 1) * f));
    }
    return out;
}

// In-place radix-2 transform; size a power of two. inverse leaves the result unscaled.
static void fft(std::vector<Complex> &a, bool inverse) {
    size_t n = a.size();
    // Puts the elements in bit-reversed order, with j counting up from the top bit: for n = 8, i =
    // 1, 2, 3 meets j = 4, 2, 6. The test i < j swaps each pair once; without it the second visit
    // would undo the first.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Merges transforms of half the length into ones of length len, doubling until the whole array
    // is one transform.
    for (size_t len = 2; len <= n; len <<= 1) {
        double angle = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        Complex unit(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            Complex w(1);
            for (size_t k = 0; k < len / 2; k++) {
                Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= unit;
            }
        }
    }
}

Match find_template(const std::vector<float> &channel, Span span, const std::vector<float> &templ) {
    span = clamp(span, channel.size());
    size_t n = span.to - span.from, m = templ.size();
    Match best;
    if (m == 0 || n < m) return best;
    size_t size = 1;
    // Zero padding gives each possible shift a slot of its own, rounded up to the power of two fft
    // needs: n = 132300 and m = 11025 give 262144.
    while (size < n + m)
        size <<= 1;
    std::vector<Complex> x(size), t(size);
    for (size_t i = 0; i < n; i++)
        x[i] = channel[span.from + i];
    for (size_t i = 0; i < m; i++)
        t[i] = templ[i];
    fft(x, false);
    fft(t, false);
    // Multiplying by the conjugate correlates instead of convolving: after the inverse transform,
    // x[k] is the sum of channel[span.from + k + i] * templ[i], still multiplied by size.
    for (size_t i = 0; i < size; i++)
        x[i] *= std::conj(t[i]);
    fft(x, true);

    double template_energy = 0;
    for (float v : templ)
        template_energy += double(v) * v;
    // Energy of each window of the channel, from running sums.
    std::vector<double> running(n + 1, 0);
    for (size_t i = 0; i < n; i++)
        running[i + 1] = running[i] + double(channel[span.from + i]) * channel[span.from + i];
    for (size_t k = 0; k + m <= n; k++) {
        double window_energy = running[k + m] - running[k];
        // A silent window or template has no shape to compare and would divide by zero.
        if (window_energy <= 0 || template_energy <= 0) continue;
        // Dividing by size undoes the unscaled inverse. Dividing by both energies removes
        // loudness, so a sound mixed at 50 scores like one at 5000 if nothing else is there.
        double c = x[k].real() / double(size) / std::sqrt(window_energy * template_energy);
        // Strictly greater, so the earliest of equal matches wins, and start stays -1 when no
        // window correlates above zero.
        if (c > best.correlation) {
            best.correlation = c;
            best.start = long(span.from + k);
        }
    }
    return best;
}

double template_gain(const std::vector<float> &channel, long start,
                     const std::vector<float> &templ) {
    double dot = 0, energy = 0;
    // Frames outside the channel are left out of both sums, so a template cut off by the end is
    // still scaled by the part that overlaps.
    for (size_t i = 0; i < templ.size() && start + long(i) < long(channel.size()); i++) {
        if (start + long(i) < 0) continue;
        dot += double(channel[start + i]) * templ[i];
        energy += double(templ[i]) * templ[i];
    }
    return energy > 0 ? dot / energy : 0;
}

double frames_to_seconds(long frames) { return double(frames) / RECORDING_RATE; }

double recorded_seconds(const std::string &path) {
    struct stat file;
    // Four bytes make a frame, so 441000 bytes are 2.5 s. A file that does not exist yet counts as
    // 0, which lets wait_for_recording begin before it appears.
    return stat(path.c_str(), &file) == 0 ? frames_to_seconds(long(file.st_size / 4)) : 0;
}

bool wait_for_recording(const std::string &path, double until, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (recorded_seconds(path) < until) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

double first_sound(const Recording &recording) {
    for (size_t i = 0; i < recording.left.size(); i++)
        if (std::fabs(recording.left[i]) > 8 || std::fabs(recording.right[i]) > 8)
            return frames_to_seconds(long(i));
    return -1;
}
