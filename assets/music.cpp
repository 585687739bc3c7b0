// The two music pieces, written here as note lists and chord charts and saved as Standard MIDI
// Files. Every instrument is one the free patch set really has; each piece is a whole number of
// bars with every note ended before the last bar line, so its loop has no seam.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "generator.h"

static const int TICKS_PER_QUARTER = 96;
static const int SIXTEENTH = TICKS_PER_QUARTER / 4;
static const int BAR = 16;  // sixteenths
static const int DRUMS = 9; // channel of the General MIDI kit

struct Event {
    int tick;
    int order; // at the same tick: set-up first, note ends before note starts
    std::vector<uint8_t> bytes;
};

struct Track {
    int channel;
    std::vector<Event> events;
};

struct Song {
    int bars;
    int tempo; // beats per minute
    std::vector<Track> tracks;
};

// Room for every track up front: the composers hold references to tracks while adding more.
static Song new_song(int bars, int tempo) {
    Song song{bars, tempo, {}};
    song.tracks.reserve(16);
    return song;
}

static Track &new_track(Song &song, int channel, int program, int volume, int pan) {
    song.tracks.push_back(Track{channel, {}});
    Track &t = song.tracks.back();
    uint8_t c = uint8_t(channel);
    if (channel != DRUMS) t.events.push_back({0, 0, {uint8_t(0xC0 | c), uint8_t(program)}});
    t.events.push_back({0, 0, {uint8_t(0xB0 | c), 7, uint8_t(volume)}});
    t.events.push_back({0, 0, {uint8_t(0xB0 | c), 10, uint8_t(pan)}});
    return t;
}

// A note from sixteenth `start` lasting `length` sixteenths, released a little early so that
// repeated notes re-strike cleanly.
static void note(Track &t, int start, int length, int pitch, int velocity) {
    uint8_t c = uint8_t(t.channel);
    int on = start * SIXTEENTH, off = (start + length) * SIXTEENTH - 2;
    t.events.push_back({on, 2, {uint8_t(0x90 | c), uint8_t(pitch), uint8_t(velocity)}});
    t.events.push_back({off, 1, {uint8_t(0x80 | c), uint8_t(pitch), 0}});
}

// "C#5" -> 73; octave 4 holds middle C.
static int pitch_of(const char *name, const char **end) {
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    int p = steps[name[0] - 'A'];
    name++;
    if (*name == '#') p++, name++;
    if (*name == 'b') p--, name++;
    int octave = int(strtol(name, const_cast<char **>(end), 10));
    return 12 * (octave + 1) + p;
}

// Plays a line written as "E5/4 A5/4 r/2 ...": pitch (or r for a rest) and length in
// sixteenths, starting at bar `bar`. Returns the sixteenths it took.
static int line(Track &t, int bar, const char *text, int velocity, int transpose = 0) {
    int at = bar * BAR;
    const char *p = text;
    while (*p) {
        while (*p == ' ')
            p++;
        if (!*p) break;
        int pitch = -1;
        if (*p == 'r')
            p++;
        else
            pitch = pitch_of(p, &p);
        int length = int(strtol(p + 1, const_cast<char **>(&p), 10));
        if (pitch >= 0) note(t, at, length, pitch + transpose, velocity);
        at += length;
    }
    return at - bar * BAR;
}

// A chord symbol such as "Am", "G", "B7", "Dsus4": its root (pitch class) and the intervals
// of its tones above the root.
struct Chord {
    int root;
    std::vector<int> tones;
};

static Chord chord_of(const char *name) {
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    Chord c;
    c.root = steps[name[0] - 'A'];
    const char *rest = name + 1;
    if (*rest == '#') c.root = (c.root + 1) % 12, rest++;
    if (*rest == 'b') c.root = (c.root + 11) % 12, rest++;
    if (!strcmp(rest, "m"))
        c.tones = {0, 3, 7};
    else if (!strcmp(rest, "7"))
        c.tones = {0, 4, 7, 10};
    else if (!strcmp(rest, "sus4"))
        c.tones = {0, 5, 7};
    else
        c.tones = {0, 4, 7};
    return c;
}

static std::vector<Chord> chart(const std::vector<const char *> &names) {
    std::vector<Chord> out;
    for (const char *n : names)
        out.push_back(chord_of(n));
    return out;
}

// Chord tone by degree: 1 root, 3 third, 5 fifth, 7 seventh (or the octave for a triad),
// 8 octave, 10 third above the octave, 12 fifth above the octave; the root lies in `octave`
// (4 holds middle C).
static int tone(const Chord &c, int degree, int octave) {
    int third = c.tones[1], fifth = c.tones[2];
    int seventh = c.tones.size() > 3 ? c.tones[3] : 12;
    int step = 0;
    switch (degree) {
    case 1: step = 0; break;
    case 3: step = third; break;
    case 5: step = fifth; break;
    case 7: step = seventh; break;
    case 8: step = 12; break;
    case 10: step = 12 + third; break;
    case 12: step = 12 + fifth; break;
    }
    return 12 * (octave + 1) + c.root + step;
}

// A per-bar pattern of chord degrees "1/6 1/2 5/4 8/4" ("r" rests) played over each bar of
// the chart from bar `from` to bar `to` (exclusive), roots in `octave`.
static void pattern(Track &t, const std::vector<Chord> &chords, int from, int to, const char *text,
                    int octave, int velocity) {
    for (int bar = from; bar < to; bar++) {
        int at = bar * BAR;
        const char *p = text;
        while (*p) {
            while (*p == ' ')
                p++;
            if (!*p) break;
            int degree = 0;
            if (*p == 'r')
                p++;
            else
                degree = int(strtol(p, const_cast<char **>(&p), 10));
            int length = int(strtol(p + 1, const_cast<char **>(&p), 10));
            // A little swing of the dynamics: the beats a touch louder than what falls between.
            int accent = at % 4 == 0 ? 8 : 0;
            if (degree) note(t, at, length, tone(chords[bar], degree, octave), velocity + accent);
            at += length;
        }
    }
}

// Sustained chords from bar `from` to `to`: the third and the fifth only (the bass has the
// root), voiced close above the C of `octave`. Two voices, since the software synthesizer
// shares a handful of voices between the music and the sound effects.
static void pads(Track &t, const std::vector<Chord> &chords, int from, int to, int octave,
                 int velocity) {
    int base = 12 * (octave + 1);
    for (int bar = from; bar < to; bar++) {
        const Chord &c = chords[bar];
        for (int i = 1; i <= 2; i++) {
            int p = base + (c.root + c.tones[i]) % 12;
            if (p < base + 3) p += 12; // keep the voicing in one comfortable octave
            note(t, bar * BAR, BAR, p, velocity);
        }
    }
}

// A drum bar written as rows of 16 steps, one character a sixteenth: '.' silent, 'x' normal,
// 'X' accented, 'o' soft.
struct DrumRow {
    int key;
    const char *steps;
};

static void drums(Track &t, int bar, const std::vector<DrumRow> &rows) {
    for (const DrumRow &row : rows)
        for (int i = 0; i < BAR && row.steps[i]; i++) {
            char s = row.steps[i];
            if (s == '.') continue;
            int velocity = s == 'X' ? 118 : s == 'x' ? 96 : 64;
            note(t, bar * BAR + i, 1, row.key, velocity);
        }
}

enum DrumKey {
    KICK = 36,
    RIM = 37,
    SNARE = 38,
    CLAP = 39,
    LOW_TOM = 41,
    CLOSED_HAT = 42,
    MID_TOM = 45,
    OPEN_HAT = 46,
    HIGH_TOM = 48,
    CRASH = 49,
    RIDE = 51,
    TAMBOURINE = 54,
    SHAKER = 82
};

static void put_vlq(std::vector<uint8_t> &b, unsigned v) {
    uint8_t stack[5];
    int n = 0;
    do {
        stack[n++] = v & 0x7f;
        v >>= 7;
    } while (v);
    while (n--)
        b.push_back(uint8_t(stack[n] | (n ? 0x80 : 0)));
}

static void put_chunk(std::vector<uint8_t> &out, const char *id, const std::vector<uint8_t> &body) {
    out.insert(out.end(), id, id + 4);
    unsigned n = unsigned(body.size());
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(n >> s));
    out.insert(out.end(), body.begin(), body.end());
}

// Every track, the tempo track included, ends exactly on the last bar line.
static std::vector<uint8_t> track_chunk(std::vector<Event> events, int end_tick) {
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    int now = 0;
    for (const Event &e : events) {
        put_vlq(body, unsigned(e.tick - now));
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
        now = e.tick;
    }
    put_vlq(body, unsigned(end_tick - now));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    return body;
}

static std::vector<uint8_t> midi_file(const Song &song) {
    int end = song.bars * BAR * SIXTEENTH;
    std::vector<uint8_t> out, header;
    unsigned count = unsigned(song.tracks.size()) + 1;
    header = {0, 1, uint8_t(count >> 8), uint8_t(count), 0, TICKS_PER_QUARTER};
    put_chunk(out, "MThd", header);
    unsigned us = 60000000u / unsigned(song.tempo);
    std::vector<Event> tempo = {
        {0, 0, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}},
        {0, 0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}}};
    put_chunk(out, "MTrk", track_chunk(tempo, end));
    for (const Track &t : song.tracks)
        put_chunk(out, "MTrk", track_chunk(t.events, end));
    return out;
}

std::vector<uint8_t> compose_title_music() {
    // A minor, relaxed and bright: a four-bar intro, a theme, a lifted second theme and the
    // theme's opening again, whose last chord leads back into the intro.
    Song song = new_song(24, 108);
    std::vector<Chord> chords =
        chart({"Am", "F", "C", "G",  "Am", "F", "C", "G",  "Am", "F", "G", "E",
               "Dm", "G", "C", "Am", "Dm", "G", "E", "E7", "Am", "F", "C", "G"});
    // The flute's patch is far louder than the rest: at the level of the others it still leads,
    // and the intro, which it sits out, is not left much quieter than the theme.
    Track &flute = new_track(song, 0, 73, 62, 64);  // flute
    Track &celesta = new_track(song, 1, 8, 99, 80); // celesta doubling the theme
    Track &piano = new_track(song, 2, 4, 113, 44);  // electric piano arpeggios
    Track &pad = new_track(song, 3, 94, 99, 64);    // halo pad
    Track &bass = new_track(song, 4, 33, 127, 64);  // finger bass
    Track &kit = new_track(song, DRUMS, 0, 127, 64);

    const char *theme[] = {
        "E5/4 A5/4 C6/6 B5/2", "A5/4 F5/4 A5/4 C6/4", "G5/6 E5/2 G5/4 C6/4",  "B5/6 A5/2 G5/8",
        "E5/4 A5/4 C6/6 D6/2", "E6/4 D6/4 C6/4 A5/4", "D6/6 C6/2 B5/4 G5/4",  "G#5/6 A5/2 B5/8",
        "D6/6 C6/2 A5/4 F5/4", "B5/6 D6/2 G5/8",      "E6/6 D6/2 C6/4 G5/4",  "A5/12 r/4",
        "D6/4 F6/4 E6/4 D6/4", "B5/6 C6/2 D6/8",      "E6/4 D6/4 B5/4 G#5/4", "B5/16",
        "E5/4 A5/4 C6/6 B5/2", "A5/4 C6/4 F6/4 E6/4", "E6/6 D6/2 C6/4 G5/4",  "B5/12 r/4"};
    for (int i = 0; i < 20; i++) {
        line(flute, 4 + i, theme[i], 100);
        // The celesta joins for the lifted second theme only.
        if (i >= 8 && i < 16) line(celesta, 4 + i, theme[i], 60, -12);
    }
    // The intro's answer phrase on the celesta alone.
    line(celesta, 2, "E6/2 C6/2 A5/4 G5/2 A5/2 C6/4", 70, -12);
    line(celesta, 3, "D6/2 B5/2 G5/4 A5/2 B5/2 D6/4", 70, -12);

    pattern(piano, chords, 0, 24, "1/2 5/2 8/2 10/2 12/2 10/2 8/2 5/2", 3, 62);
    pads(pad, chords, 0, 24, 4, 58);
    pattern(bass, chords, 0, 2, "1/12 5/4", 2, 92);
    pattern(bass, chords, 2, 24, "1/6 1/2 r/2 5/2 8/2 5/2", 2, 92);

    for (int bar = 0; bar < 24; bar++) {
        if (bar < 2) {
            drums(kit, bar, {{SHAKER, "o.o.o.o.o.o.o.o."}});
            continue;
        }
        bool fill = bar == 11 || bar == 19 || bar == 23;
        std::vector<DrumRow> rows = {{KICK, "X.....x.X......."},
                                     {SHAKER, "o.o.o.o.o.o.o.o."},
                                     {CLOSED_HAT, "..x...x...x...x."}};
        rows.push_back(fill ? DrumRow{SNARE, "....x.......xoxx"}
                            : DrumRow{RIM, "....x.......x..."});
        if (fill) rows.push_back({MID_TOM, "..........x....."});
        if (bar == 4 || bar == 12 || bar == 20) rows.push_back({CRASH, "x..............."});
        drums(kit, bar, rows);
    }
    return midi_file(song);
}

std::vector<uint8_t> compose_match_music() {
    // E minor, fast and driving: a hooky riff, a second theme, the riff again, and a climb
    // that drops back into the riff.
    Song song = new_song(32, 144);
    std::vector<Chord> chords =
        chart({"Em", "C",  "D",  "Em", "Em", "C",  "D", "B", "Am", "Em", "C",
               "D",  "Am", "Em", "B7", "B",  "Em", "C", "D", "Em", "Em", "C",
               "D",  "Em", "C",  "D",  "Em", "Em", "C", "D", "B",  "B7"});
    Track &lead = new_track(song, 0, 80, 92, 64);  // square wave
    Track &brass = new_track(song, 1, 61, 78, 84); // brass section stabs
    Track &keys = new_track(song, 2, 5, 72, 40);   // chorused electric piano arpeggios
    Track &pad = new_track(song, 3, 48, 62, 64);   // strings
    Track &bass = new_track(song, 4, 38, 110, 64); // synth bass
    Track &kit = new_track(song, DRUMS, 0, 100, 64);

    const char *riff[] = {
        "E5/2 r/2 E5/2 G5/2 r/2 B5/2 A5/2 G5/2",   "E5/2 r/2 E5/2 G5/2 r/2 C6/4 B5/2",
        "A5/2 r/2 A5/2 F#5/2 r/2 D5/2 F#5/2 A5/2", "G5/4 F#5/2 E5/6 r/4",
        "E5/2 r/2 E5/2 G5/2 r/2 B5/2 D6/2 B5/2",   "C6/4 B5/2 G5/2 E5/4 G5/4",
        "F#5/2 G5/2 A5/4 D6/4 C6/2 A5/2",          "B5/8 D#5/4 F#5/4"};
    const char *second[] = {"C6/6 B5/2 A5/4 E5/4",
                            "G5/6 F#5/2 E5/4 B4/4",
                            "C5/2 E5/2 G5/2 C6/4 B5/2 G5/2 E5/2",
                            "F#5/6 A5/2 D6/8",
                            "E6/4 D6/2 C6/2 r/2 A5/2 C6/4",
                            "B5/4 G5/2 E5/2 r/2 G5/2 B5/4",
                            "D#6/6 C#6/2 B5/4 A5/4",
                            "F#5/4 A5/4 B5/8"};
    const char *climb[] = {"G5/8 E5/4 G5/4", "A5/8 F#5/4 D5/4",      "B5/6 A5/2 G5/4 F#5/4",
                           "E5/12 r/4",      "C6/4 B5/4 A5/4 G5/4",  "A5/4 B5/4 C6/4 D6/4",
                           "D#6/8 F#6/8",    "B5/4 A5/4 F#5/4 D#5/4"};
    for (int i = 0; i < 8; i++) {
        line(lead, i, riff[i], 96);
        line(lead, 8 + i, second[i], 100);
        line(lead, 16 + i, i == 7 ? "E6/4 B5/4 G5/4 E5/4" : riff[i], 104);
        line(brass, 16 + i, i == 7 ? "E6/4 B5/4 G5/4 E5/4" : riff[i], 70, -12);
        line(lead, 24 + i, climb[i], 104);
    }
    // Brass stabs on the off-beats under the second theme and the climb.
    pattern(brass, chords, 8, 16, "r/2 5/2 r/2 8/2 r/2 5/2 r/2 8/2", 4, 72);
    pattern(brass, chords, 24, 32, "8/3 8/3 8/2 r/4 5/2 8/2", 4, 80);

    pattern(keys, chords, 0, 32, "1/1 5/1 8/1 5/1 3/1 8/1 5/1 8/1 1/1 5/1 8/1 10/1 8/1 5/1 3/1 5/1",
            4, 50);
    pads(pad, chords, 24, 32, 4, 60);
    pattern(bass, chords, 0, 32, "1/2 1/2 8/2 1/2 1/2 8/2 5/2 8/2", 2, 96);

    for (int bar = 0; bar < 32; bar++) {
        int section_bar = bar % 8;
        std::vector<DrumRow> rows = {{KICK, "X.....x.X.x....."},
                                     {SNARE, "....X.......X..."},
                                     {CLOSED_HAT, "x.x.x.x.x.x.x.o."},
                                     {OPEN_HAT, "..............x."}};
        if (bar >= 24) rows[2] = {RIDE, "x.x.x.x.x.x.x.x."};
        if (bar >= 8 && bar < 16) rows.push_back({TAMBOURINE, "....x.......x..."});
        if (section_bar == 0) rows.push_back({CRASH, "X..............."});
        if (section_bar == 7) {
            rows[1] = {SNARE, "....X.......XoXo"};
            rows.push_back({HIGH_TOM, "........x.x....."});
            rows.push_back({MID_TOM, "............x.x."});
            rows.push_back({LOW_TOM, "..............xx"});
            rows[3] = {OPEN_HAT, "................"};
        }
        if (bar >= 28) rows.push_back({CLAP, "....x.......x..."});
        drums(kit, bar, rows);
    }
    return midi_file(song);
}
