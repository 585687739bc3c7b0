// Loudness of a stretch of a recording as the broadcast standard has it (ITU-R BS.1770, EBU
// R128), measured by ffmpeg's ebur128 filter rather than by code of our own.
#pragma once
#include <string>

struct Loudness {
    double integrated_lufs = -200; // gated integrated loudness (-70 for silence)
    double true_peak_dbtp = -200;  // the largest peak between samples too, on either channel
    double quietest_short_term_lufs = -200; // the lowest loudness over 3 s, from 3 s in
};

// Measures [from, to) seconds of the raw recording at path: unsigned 16-bit little-endian
// stereo at RECORDING_RATE, as the ALSA file plugin writes it. False when ffmpeg did not run or
// printed no summary; *why then holds what it printed.
bool measure_loudness(const std::string &path, double from, double to, Loudness *loudness,
                      std::string *why);
