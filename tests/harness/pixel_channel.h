// One colour channel of a TrueColor pixel widened to 8 bits by repeating its bits, as xwd and
// convert gave it, so the colours the tests expect stay the same. Shared by the screenshots and
// the window_icon tool.
#pragma once

inline unsigned char pixel_channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long value = (pixel & mask) >> shift;
    int bits = 64 - __builtin_clzl(mask >> shift);
    unsigned long wide = 0;
    for (int at = 8 - bits; at > -bits; at -= bits)
        wide |= at >= 0 ? value << at : value >> -at;
    return static_cast<unsigned char>(wide);
}
