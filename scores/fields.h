// Inside the high scores: the one safe way to take a text out of a table field.
#pragma once
#include <cstring>

#include "scores.h"

// A field's text, cut at the field's end even if its terminator went missing.
inline void copy_field(char out[SCORE_FIELD], const char *field) {
    memcpy(out, field, SCORE_FIELD - 1);
    out[SCORE_FIELD - 1] = '\0';
}
