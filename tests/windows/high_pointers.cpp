// The 64-bit pointer check of the library's Windows build: takes the low 4 GB of address space
// before the library starts, so its bitmaps land above 4 GB, then draws through every path that
// once kept a pointer in a 32-bit integer and compares the pixels. Exit 0 when all hold.
#define ALLEGRO_USE_CONSOLE
#include <allegro.h>
#include <winalleg.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

const uintptr_t FOUR_GB = uintptr_t(1) << 32;
const int W = 96, H = 64; // test bitmaps, pixels
const int DEPTHS[] = {8, 15, 16, 24, 32};

const char *current_check = "start-up"; // the check running, for the reports
const char *current_path = "";          // the drawing path within it
int current_index = -1;                 // the check's entry in CHECKS, for the crash status
int failures = 0;
const int CRASHED = 100; // status CRASHED + i: the program crashed in CHECKS[i]

void fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "FAIL %s (%s): ", current_check, current_path);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    failures++;
}

// A truncated pointer shows as an access violation inside the library: say where, and end with
// a status naming the check, so that the next run can go on past it.
LONG WINAPI report_crash(EXCEPTION_POINTERS *info) {
    fprintf(stderr, "FAIL %s (%s): crashed, exception 0x%08lx at %p\n", current_check, current_path,
            (unsigned long)info->ExceptionRecord->ExceptionCode,
            info->ExceptionRecord->ExceptionAddress);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), current_index >= 0 ? CRASHED + current_index : 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Reserves every free range below 4 GB in a process that has not started yet, so that its
// heaps, and every later allocation, can only go above.
uintptr_t reserve_low_memory(HANDLE process) {
    const uintptr_t granule = 0x10000;
    uintptr_t reserved = 0;
    uintptr_t addr = granule;
    MEMORY_BASIC_INFORMATION region;
    while (addr < FOUR_GB && VirtualQueryEx(process, (void *)addr, &region, sizeof region) != 0) {
        uintptr_t base = (uintptr_t)region.BaseAddress;
        uintptr_t end = base + region.RegionSize;
        if (region.State == MEM_FREE) {
            uintptr_t start = (base + granule - 1) & ~(granule - 1);
            uintptr_t stop = end < FOUR_GB ? end : FOUR_GB;
            if (stop > start && VirtualAllocEx(process, (void *)start, stop - start, MEM_RESERVE,
                                               PAGE_NOACCESS) != nullptr)
                reserved += stop - start;
        }
        addr = end;
    }
    return reserved;
}

bool is_high(const void *p) { return (uintptr_t)p >= FOUR_GB; }

// Every bitmap under test must sit above 4 GB, or the check would prove nothing.
BITMAP *high_bitmap(int depth, int w, int h) {
    BITMAP *bmp = create_bitmap_ex(depth, w, h);
    if (!bmp) {
        fail("no %dx%d bitmap at depth %d", w, h, depth);
        return nullptr;
    }
    if (!is_high(bmp->line[0]) || !is_high(bmp->line[h - 1])) {
        fprintf(stderr, "FAIL %s: bitmap pixels at %p, below 4 GB; the test cannot work\n",
                current_check, (void *)bmp->line[0]);
        exit(2);
    }
    return bmp;
}

int colour(int depth, int r, int g, int b) {
    return depth == 8 ? (r * 3 + g * 5 + b) % 254 + 1 : makecol_depth(depth, r, g, b);
}

// Compares a whole bitmap with the expected pixel function; reports the first difference. Held
// once for the whole comparison, a screen is not locked again for every pixel.
template <typename Expected> bool same_pixels(BITMAP *bmp, const char *what, Expected expected) {
    bool same = true;
    acquire_bitmap(bmp);
    for (int y = 0; y < bmp->h && same; y++)
        for (int x = 0; x < bmp->w && same; x++) {
            int want = expected(x, y), got = getpixel(bmp, x, y);
            if (got != want) {
                fail("%s at depth %d: pixel (%d,%d) is 0x%x, expected 0x%x", what,
                     bitmap_color_depth(bmp), x, y, got, want);
                same = false;
            }
        }
    release_bitmap(bmp);
    return same;
}

bool same_bitmaps(BITMAP *got, BITMAP *want, const char *what) {
    return same_pixels(got, what, [want](int x, int y) { return getpixel(want, x, y); });
}

// Rows of the built-in 8x8 font's "H" and "/", as the library defines them.
const unsigned char GLYPH_H[8] = {0xCC, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0xCC, 0x00};
const unsigned char GLYPH_SLASH[8] = {0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x80, 0x00};

bool glyph_bit(int gx, int gy) {
    const unsigned char *rows = gx < 8 ? GLYPH_H : GLYPH_SLASH;
    return rows[gy] & (0x80 >> (gx % 8));
}

void check_text(BITMAP *bmp) {
    current_path = "text";
    int depth = bitmap_color_depth(bmp);
    int paper = colour(depth, 10, 90, 200), ink = colour(depth, 250, 240, 30);
    int box = colour(depth, 60, 200, 60);
    const int tx = 37, ty = 21;
    auto in_text = [&](int x, int y) { return x >= tx && x < tx + 16 && y >= ty && y < ty + 8; };

    clear_to_color(bmp, paper);
    textout_ex(bmp, font, "H/", tx, ty, ink, box); // opaque
    same_pixels(bmp, "opaque text", [&](int x, int y) {
        return !in_text(x, y) ? paper : glyph_bit(x - tx, y - ty) ? ink : box;
    });

    clear_to_color(bmp, paper);
    textout_ex(bmp, font, "H/", tx, ty, ink, -1); // masked
    same_pixels(bmp, "masked text", [&](int x, int y) {
        return in_text(x, y) && glyph_bit(x - tx, y - ty) ? ink : paper;
    });
}

void check_floodfill(BITMAP *bmp) {
    current_path = "floodfill";
    int depth = bitmap_color_depth(bmp);
    int ground = colour(depth, 0, 0, 80), wall = colour(depth, 255, 255, 255);
    int paint = colour(depth, 200, 40, 40);
    clear_to_color(bmp, ground);
    rect(bmp, 10, 8, 70, 50, wall);
    floodfill(bmp, 40, 30, paint);
    same_pixels(bmp, "floodfill", [&](int x, int y) {
        bool inside = x > 10 && x < 70 && y > 8 && y < 50;
        bool on_wall = !inside && x >= 10 && x <= 70 && y >= 8 && y <= 50;
        return inside ? paint : on_wall ? wall : ground;
    });
}

// A sprite with mask pixels on a diagonal grid and every other pixel coloured by place.
int sprite_pixel(int depth, int x, int y) {
    if ((x + y) % 5 == 0) return depth == 8 ? 0 : makecol_depth(depth, 255, 0, 255);
    return colour(depth, (x * 7) & 255, 64 + (y * 5) % 128, ((x + y) * 3) & 255);
}

BITMAP *make_sprite(int depth, int w, int h) {
    BITMAP *spr = high_bitmap(depth, w, h);
    if (spr)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                putpixel(spr, x, y, sprite_pixel(depth, x, y));
    return spr;
}

void check_sprites(BITMAP *bmp) {
    current_path = "get_rle_sprite, get_compiled_sprite";
    int depth = bitmap_color_depth(bmp);
    int ground = colour(depth, 30, 30, 30);
    const int sx = 13, sy = 7, sw = 40, sh = 30;
    BITMAP *spr = make_sprite(depth, sw, sh);
    if (!spr) return;
    RLE_SPRITE *rle = get_rle_sprite(spr);
    COMPILED_SPRITE *compiled = get_compiled_sprite(spr, FALSE);
    auto masked = [&](int x, int y) {
        bool in = x >= sx && x < sx + sw && y >= sy && y < sy + sh;
        if (!in || (x - sx + y - sy) % 5 == 0) return ground;
        return sprite_pixel(depth, x - sx, y - sy);
    };
    struct {
        const char *name;
        void (*draw)(BITMAP *, BITMAP *, RLE_SPRITE *, COMPILED_SPRITE *, int, int);
    } drawers[] = {
        {"draw_sprite", [](BITMAP *b, BITMAP *s, RLE_SPRITE *, COMPILED_SPRITE *, int x,
                           int y) { draw_sprite(b, s, x, y); }},
        {"masked_blit", [](BITMAP *b, BITMAP *s, RLE_SPRITE *, COMPILED_SPRITE *, int x,
                           int y) { masked_blit(s, b, 0, 0, x, y, s->w, s->h); }},
        {"draw_rle_sprite", [](BITMAP *b, BITMAP *, RLE_SPRITE *r, COMPILED_SPRITE *, int x,
                               int y) { draw_rle_sprite(b, r, x, y); }},
        {"draw_compiled_sprite", [](BITMAP *b, BITMAP *, RLE_SPRITE *, COMPILED_SPRITE *c, int x,
                                    int y) { draw_compiled_sprite(b, c, x, y); }},
    };
    for (auto &drawer : drawers) {
        current_path = drawer.name;
        clear_to_color(bmp, ground);
        drawer.draw(bmp, spr, rle, compiled, sx, sy);
        same_pixels(bmp, drawer.name, masked);
    }

    current_path = "blit";
    clear_to_color(bmp, ground);
    blit(spr, bmp, 0, 0, sx, sy, sw, sh);
    same_pixels(bmp, "blit", [&](int x, int y) {
        bool in = x >= sx && x < sx + sw && y >= sy && y < sy + sh;
        return in ? sprite_pixel(depth, x - sx, y - sy) : ground;
    });

    current_path = "stretch_blit";
    clear_to_color(bmp, ground);
    stretch_blit(spr, bmp, 0, 0, sw, sh, 0, 0, sw * 2, sh * 2);
    same_pixels(bmp, "stretch_blit", [&](int x, int y) {
        return x < sw * 2 && y < sh * 2 ? sprite_pixel(depth, x / 2, y / 2) : ground;
    });

    destroy_compiled_sprite(compiled);
    destroy_rle_sprite(rle);
    destroy_bitmap(spr);
}

// The lit sprite's blender, made exact so the drawn pixels can be predicted.
unsigned long flip_low_bits(unsigned long x, unsigned long, unsigned long n) { return x ^ (n & 7); }

void check_gouraud_sprite(BITMAP *bmp) {
    current_path = "draw_gouraud_sprite";
    int depth = bitmap_color_depth(bmp);
    if (depth == 8) return; // 8-bit lit sprites go through a colour map, not the blender
    int ground = colour(depth, 30, 30, 30);
    const int sx = 20, sy = 10, sw = 40, sh = 30, light = 5;
    BITMAP *spr = make_sprite(depth, sw, sh);
    if (!spr) return;
    set_blender_mode(flip_low_bits, flip_low_bits, flip_low_bits, 0, 0, 0, 0);
    clear_to_color(bmp, ground);
    draw_gouraud_sprite(bmp, spr, sx, sy, light, light, light, light);
    same_pixels(bmp, "draw_gouraud_sprite", [&](int x, int y) {
        bool in = x >= sx && x < sx + sw && y >= sy && y < sy + sh;
        if (!in || (x - sx + y - sy) % 5 == 0) return ground;
        return sprite_pixel(depth, x - sx, y - sy) ^ light;
    });
    destroy_bitmap(spr);
}

// triangle() must fill exactly what polygon() fills with the same corners.
void check_triangle(BITMAP *bmp) {
    current_path = "triangle";
    int depth = bitmap_color_depth(bmp);
    int ground = colour(depth, 0, 0, 0), ink = colour(depth, 90, 250, 120);
    BITMAP *want = high_bitmap(depth, bmp->w, bmp->h);
    if (!want) return;
    int corners[] = {5, 60, 48, 3, 90, 44};
    clear_to_color(bmp, ground);
    clear_to_color(want, ground);
    triangle(bmp, corners[0], corners[1], corners[2], corners[3], corners[4], corners[5], ink);
    polygon(want, 3, corners, ink);
    same_bitmaps(bmp, want, "triangle");

    destroy_bitmap(want);
}

void on_every_depth(void (*check)(BITMAP *)) {
    for (int depth : DEPTHS)
        if (BITMAP *bmp = high_bitmap(depth, W, H)) {
            check(bmp);
            destroy_bitmap(bmp);
        }
}

int count_file(const char *, int, void *count) {
    ++*(int *)count;
    return 0;
}

// The C library's search handle is pointer-sized; Wine makes it a heap address.
void check_file_search() {
    current_path = "for_each_file_ex";
    char dir[MAX_PATH], pattern[MAX_PATH + 8];
    snprintf(dir, sizeof dir, "high_pointers_%lu", (unsigned long)GetCurrentProcessId());
    CreateDirectoryA(dir, nullptr);
    const char *names[] = {"a.txt", "b.txt", "c.txt"};
    for (const char *name : names) {
        char path[MAX_PATH * 2];
        snprintf(path, sizeof path, "%s\\%s", dir, name);
        if (FILE *f = fopen(path, "w")) fclose(f);
    }
    snprintf(pattern, sizeof pattern, "%s\\*.txt", dir);
    int found = 0;
    for_each_file_ex(pattern, 0, FA_DIREC, count_file, &found);
    if (found != 3) fail("found %d of the 3 files in %s", found, dir);
    for (const char *name : names) {
        char path[MAX_PATH * 2];
        snprintf(path, sizeof path, "%s\\%s", dir, name);
        DeleteFileA(path);
    }
    RemoveDirectoryA(dir);
}

void check_pointer_format() {
    current_path = "uszprintf %p";
    void *p = malloc(16);
    char got[64], want[64];
    uszprintf(got, sizeof got, "%p", p);
    snprintf(want, sizeof want, "%llx", (unsigned long long)(uintptr_t)p);
    if (strcmp(got, want) != 0) fail("printed %s for the address %s", got, want);
    free(p);
}

// Windows' own RGB() macro gives way to the library's RGB type.
COLORREF window_rgb(int r, int g, int b) { return COLORREF(r | g << 8 | b << 16); }

// The GDI driver keeps the screen in a heap block: draw on it and read the window back.
void check_gdi_screen() {
    current_path = "set_gfx_mode";
    set_color_depth(16);
    if (set_gfx_mode(GFX_GDI, 320, 240, 0, 0) != 0) {
        fail("no GDI mode: %s", allegro_error);
        return;
    }
    if (!is_high(screen->line[0])) {
        fprintf(stderr, "FAIL %s: screen pixels at %p, below 4 GB; the test cannot work\n",
                current_check, (void *)screen->line[0]);
        exit(2);
    }
    acquire_screen();
    check_text(screen);
    check_floodfill(screen);
    check_triangle(screen);
    current_path = "the window";
    clear_to_color(screen, makecol(0, 0, 0));
    rectfill(screen, 100, 60, 219, 179, makecol(255, 0, 0));
    textout_ex(screen, font, "HHHH", 8, 8, makecol(255, 255, 255), -1);
    release_screen();
    struct {
        int x, y;
        COLORREF want;
    } probes[] = {{160, 120, window_rgb(255, 0, 0)},
                  {50, 120, window_rgb(0, 0, 0)},
                  {8, 8, window_rgb(255, 255, 255)}};
    // The driver copies the changed lines to the window on its own timer.
    HDC dc = GetDC(win_get_window());
    for (int waited = 0;; waited += 20) {
        int wrong = 0;
        for (auto &p : probes)
            wrong += GetPixel(dc, p.x, p.y) != p.want;
        if (!wrong || waited >= 3000) break;
        rest(20);
    }
    for (auto &p : probes) {
        COLORREF got = GetPixel(dc, p.x, p.y);
        if (got != p.want)
            fail("window pixel (%d,%d) is 0x%06lx, expected 0x%06lx", p.x, p.y, (unsigned long)got,
                 (unsigned long)p.want);
    }
    ReleaseDC(win_get_window(), dc);
}

// DirectDraw relocks a sub-bitmap of the screen through its parent's line pointers: once when
// acquired, and on its own for each drawing call otherwise.
void check_directdraw_screen() {
    current_path = "set_gfx_mode";
    set_color_depth(16);
    if (set_gfx_mode(GFX_DIRECTX_WIN, 320, 240, 0, 0) != 0) {
        fail("no DirectDraw window: %s", allegro_error);
        return;
    }
    BITMAP *part = create_sub_bitmap(screen, 30, 20, W, H);
    acquire_bitmap(part);
    if (!is_high(part->line[0])) {
        fprintf(stderr, "FAIL %s: screen pixels at %p, below 4 GB; the test cannot work\n",
                current_check, (void *)part->line[0]);
        exit(2);
    }
    check_text(part);
    release_bitmap(part);
    check_floodfill(part);
    check_triangle(part);
    destroy_bitmap(part);
}

// The wave-out driver mixes into a heap block from its first call on.
void check_wave_out() {
    current_path = "install_sound";
    if (install_sound(DIGI_WAVOUTID(0), MIDI_NONE, nullptr) != 0) {
        fail("no wave-out sound: %s", allegro_error);
        return;
    }
    current_path = "play_sample";
    SAMPLE *spl = create_sample(16, FALSE, 22050, 22050);
    for (int i = 0; i < 22050; i++)
        ((unsigned short *)spl->data)[i] = (i % 50 < 25) ? 0x9000 : 0x7000;
    int voice = play_sample(spl, 255, 128, 1000, FALSE);
    int start = voice >= 0 ? voice_get_position(voice) : -1;
    int position = start;
    for (int waited = 0; waited < 2000 && position == start; waited += 20) {
        rest(20);
        position = voice_get_position(voice);
    }
    if (voice < 0 || position == start) fail("the sample did not play (voice %d)", voice);
    remove_sound();
    destroy_sample(spl);
}

struct Check {
    const char *name;
    void (*run)();
    bool needs_drivers; // the Windows system driver, a window and sound
};

// Those on memory bitmaps come first, as they run first.
const Check CHECKS[] = {
    {"text", [] { on_every_depth(check_text); }, false},
    {"floodfill", [] { on_every_depth(check_floodfill); }, false},
    {"sprites", [] { on_every_depth(check_sprites); }, false},
    {"gouraud sprite", [] { on_every_depth(check_gouraud_sprite); }, false},
    {"triangle", [] { on_every_depth(check_triangle); }, false},
    {"file search", check_file_search, false},
    {"pointer format", check_pointer_format, false},
    {"GDI screen", check_gdi_screen, true},
    {"DirectDraw screen", check_directdraw_screen, true},
    {"wave-out", check_wave_out, true},
};
const int CHECK_COUNT = sizeof CHECKS / sizeof CHECKS[0];

// The checks that need the drivers (or not), all or the one named.
unsigned checks_where(bool needs_drivers, const char *name = nullptr) {
    unsigned mask = 0;
    for (int i = 0; i < CHECK_COUNT; i++)
        if (CHECKS[i].needs_drivers == needs_drivers && (!name || !strcmp(name, CHECKS[i].name)))
            mask |= 1u << i;
    return mask;
}

// Runs the checks not in skip, first those on memory bitmaps, then those with the drivers.
int run_checks(unsigned skip) {
    SetUnhandledExceptionFilter(report_crash);
    if (!is_high(malloc(16))) {
        fprintf(stderr, "FAIL: the C heap still gives blocks below 4 GB\n");
        return 2;
    }
    for (bool drivers : {false, true}) {
        bool started = false;
        for (int i = 0; i < CHECK_COUNT; i++) {
            if (CHECKS[i].needs_drivers != drivers || (skip & (1u << i))) continue;
            current_check = "start-up";
            current_path = drivers ? "allegro_init" : "install_allegro";
            if (!started) {
                DWORD began = GetTickCount();
                int error = drivers ? allegro_init() : install_allegro(SYSTEM_NONE, &errno, atexit);
                printf("     %s: %lu ms\n", current_path, (unsigned long)(GetTickCount() - began));
                if (error != 0) {
                    fprintf(stderr, "FAIL: the library does not start: %s\n", allegro_error);
                    return 2;
                }
                started = true;
            }
            int failed_before = failures;
            current_index = i;
            current_check = CHECKS[i].name;
            DWORD began = GetTickCount();
            CHECKS[i].run();
            current_index = -1;
            if (failures == failed_before)
                printf("ok   %s: %lu ms\n", CHECKS[i].name,
                       (unsigned long)(GetTickCount() - began));
        }
        // No text mode between the checks: with no window manager, Wine waits 2 s for each
        // hidden window. The library closes the last mode here.
        if (started) {
            DWORD began = GetTickCount();
            allegro_exit();
            printf("     allegro_exit: %lu ms\n", (unsigned long)(GetTickCount() - began));
        }
    }
    return failures ? 1 : 0;
}

// Starts this program again, suspended, with the low 4 GB taken, and passes on its status.
int run_high(unsigned skip) {
    char self[MAX_PATH], command[MAX_PATH * 2];
    GetModuleFileNameA(nullptr, self, sizeof self);
    snprintf(command, sizeof command, "\"%s\" --high --skip=%u", self, skip);
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child;
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &start, &child)) {
        fprintf(stderr, "FAIL: cannot start %s (error %lu)\n", self, GetLastError());
        return 2;
    }
    uintptr_t reserved = reserve_low_memory(child.hProcess);
    printf("reserved %llu MB below 4 GB\n", (unsigned long long)(reserved >> 20));
    fflush(stdout);
    ResumeThread(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return (int)status;
}

} // namespace

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    bool high = false;
    unsigned skip = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--high") == 0)
            high = true;
        else if (strncmp(argv[i], "--skip=", 7) == 0)
            skip = strtoul(argv[i] + 7, nullptr, 10);
        else if (strcmp(argv[i], "--memory-only") == 0)
            skip |= checks_where(true);
        else if (strcmp(argv[i], "--no-sound") == 0)
            skip |= checks_where(true, "wave-out");
        else {
            fprintf(stderr, "usage: high_pointers [--memory-only | --no-sound]\n");
            return 2;
        }
    }
    if (high) return run_checks(skip);

    // A crash ends a run; run again past each crashed check so that every fault shows.
    const unsigned all = (1u << CHECK_COUNT) - 1;
    unsigned crashed = 0, done = 0; // the checks run in the table's order
    int status = 0;
    while ((skip | done) != all) {
        status = run_high(skip | done);
        if (status < CRASHED || status >= CRASHED + CHECK_COUNT) break;
        crashed |= 1u << (status - CRASHED);
        done = (2u << (status - CRASHED)) - 1;
        status = 1;
    }
    for (int i = 0; i < CHECK_COUNT; i++)
        if (skip & (1u << i)) printf("skipped %s\n", CHECKS[i].name);
    if (crashed || status != 0) {
        fprintf(stderr, "high_pointers: FAILED\n");
        return status == 2 ? 2 : 1;
    }
    printf("high_pointers: all checks passed\n");
    return 0;
}
