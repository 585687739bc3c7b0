// What every "scores" file the game writes must be, for the tests that check one from outside:
// exactly 20 lines, each ended by "\n", of at most 19 bytes, with no NUL. Header only, so the
// fuzz targets' own build can use it too.
#pragma once
#include <string>

// Empty when text is such a file, otherwise what is wrong with it.
inline std::string saved_table_fault(const std::string &text) {
    int lines = 0;
    size_t length = 0;
    for (char c : text) {
        if (c == '\n') {
            lines++;
            length = 0;
        } else if (c == '\0') {
            return "a NUL byte in line " + std::to_string(lines + 1);
        } else if (++length > 19) {
            return "line " + std::to_string(lines + 1) + " is longer than 19 bytes";
        }
    }
    if (lines != 20 || text.empty() || text.back() != '\n')
        return std::to_string(lines) + " lines, not 20 ended lines";
    return "";
}
