// Runs ffmpeg's ebur128 filter on a stretch of a recording and reads its summary.
#include "loudness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "harness/processes.h"
#include "recording.h"

// The value after `label` once `heading` has been passed, in the last summary of the log.
static bool value_after(const std::string &log, const char *heading, const char *label,
                        double *value) {
    size_t summary = log.rfind("Summary:");
    if (summary == std::string::npos) return false;
    size_t at = log.find(heading, summary);
    if (at == std::string::npos) return false;
    at = log.find(label, at);
    if (at == std::string::npos) return false;
    const char *text = log.c_str() + at + std::string(label).size();
    char *end = nullptr;
    *value = strtod(text, &end); // "-inf" for a silent stretch
    return end != text;
}

// The lowest short-term loudness of the lines ffmpeg prints every 0.1 s when verbose, once
// they cover 3 s ("t: 3.09998 ... S: -23.2 ..."; t counts from the start of the recording).
static double quietest_short_term(const std::string &log, double from) {
    double quietest = 0;
    bool any = false;
    for (size_t at = log.find(" t: "); at != std::string::npos; at = log.find(" t: ", at + 1)) {
        double t = strtod(log.c_str() + at + 4, nullptr);
        size_t s = log.find(" S:", at);
        if (s == std::string::npos) break;
        double value = strtod(log.c_str() + s + 3, nullptr);
        if (t >= from + 3 - 0.05) quietest = std::min(quietest, value), any = true;
    }
    return any ? quietest : -200;
}

// The summary ffmpeg's ebur128 filter prints at the end of a run (with peak=true).
static bool read_ebur128_summary(const std::string &log, Loudness *loudness) {
    return value_after(log, "Integrated loudness:", "I:", &loudness->integrated_lufs) &&
           value_after(log, "True peak:", "Peak:", &loudness->true_peak_dbtp);
}

bool measure_loudness(const std::string &path, double from, double to, Loudness *loudness,
                      std::string *why) {
    char filter[128];
    snprintf(filter, sizeof filter, "atrim=start=%.3f:end=%.3f,ebur128=peak=true", from, to);
    // The filter reports on standard error; the shell hands it to the one output kept.
    std::string output;
    int status =
        run_command({"sh", "-c",
                     "exec ffmpeg -nostdin -hide_banner -nostats -v verbose -f u16le -ar \"$2\" "
                     "-ac 2 -i \"$0\" -af \"$1\" -f null - 2>&1",
                     path, filter, std::to_string(RECORDING_RATE)},
                    "", 60000, &output);
    if (status == 0 && read_ebur128_summary(output, loudness)) {
        loudness->quietest_short_term_lufs = quietest_short_term(output, from);
        return true;
    }
    *why = "ffmpeg ended with status " + std::to_string(status) + ": " + output;
    return false;
}
