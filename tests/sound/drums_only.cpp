// Plays one piece of music from a datafile with every note silenced except the drums (MIDI
// channel 10), the way the game would play it: to hear whether the patch set gives the drums
// a voice. Prints the sound drivers the library chose.
// Reads blocks.dat from the working folder; the entry and the seconds to play come from the
// environment (STACKSWAP_MIDI_ENTRY, STACKSWAP_SECONDS), as the test harness starts programs
// without arguments.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>

static unsigned long read_number(unsigned char *&p, const unsigned char *end) {
    unsigned long value = 0;
    while (p < end) {
        unsigned char byte = *p++;
        value = value << 7 | (byte & 0x7f);
        if (!(byte & 0x80)) break;
    }
    return value;
}

// Turns every note-on outside the drum channel into a note-off (velocity 0), in place, so the
// timing of the track stays exactly as it was. Returns the number of drum notes.
static int silence_all_but_drums(unsigned char *data, int length) {
    unsigned char *p = data;
    const unsigned char *end = data + length;
    unsigned char status = 0;
    int drum_notes = 0;
    while (p < end) {
        read_number(p, end);
        if (p >= end) break;
        if (*p & 0x80) status = *p++;
        if (status == 0xff) {
            p++; // meta type
            unsigned long size = read_number(p, end);
            p += size;
        } else if (status == 0xf0 || status == 0xf7) {
            unsigned long size = read_number(p, end);
            p += size;
        } else {
            int kind = status & 0xf0, channel = status & 0x0f;
            int size = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
            if (p + size > end) break;
            if (kind == 0x90 && p[1] > 0) {
                if (channel == 9)
                    drum_notes++;
                else
                    p[1] = 0;
            }
            p += size;
        }
    }
    return drum_notes;
}

int main() {
    const char *entry_text = getenv("STACKSWAP_MIDI_ENTRY");
    const char *seconds_text = getenv("STACKSWAP_SECONDS");
    if (!entry_text || !seconds_text) {
        fprintf(stderr, "set STACKSWAP_MIDI_ENTRY and STACKSWAP_SECONDS\n");
        return 2;
    }
    if (allegro_init() != 0) {
        fprintf(stderr, "no library (no display?)\n");
        return 1;
    }
    install_timer();
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) != 0) {
        fprintf(stderr, "install_sound: %s\n", allegro_error);
        return 1;
    }
    printf("digital driver: %s\nMIDI driver: %s\n", digi_driver->name, midi_driver->name);

    set_color_depth(16);
    DATAFILE *data = load_datafile("blocks.dat");
    int entry = atoi(entry_text);
    if (!data || data[entry].type != DAT_MIDI) {
        fprintf(stderr, "no MIDI at entry %d of blocks.dat\n", entry);
        return 1;
    }
    MIDI *music = static_cast<MIDI *>(data[entry].dat);
    int drum_notes = 0;
    for (int t = 0; t < MIDI_TRACKS; t++)
        if (music->track[t].data)
            drum_notes += silence_all_but_drums(music->track[t].data, music->track[t].len);
    printf("drum notes: %d\n", drum_notes);
    fflush(stdout);

    play_midi(music, TRUE);
    rest(atoi(seconds_text) * 1000);
    stop_midi();
    return 0;
}
END_OF_MAIN()
