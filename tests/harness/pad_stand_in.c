/* Stand-in joystick devices for the whole-program tests, preloaded into the program under test.
 * It gives the Allegro library's Linux joystick driver (src/linux/ljoy.c: open("/dev/input/jsN"
 * or "/dev/jsN", O_RDONLY | O_NONBLOCK), the joystick ioctls, select, reads of js_event records)
 * the FIFOs that STACKSWAP_STAND_IN_PADS names, as "AXES,BUTTONS,PATH;..." for pad 0, 1, ...
 * Pads past the list are not there, so a real device never mixes in. A read that finds the FIFO's
 * writing end closed fails with ENODEV, as the kernel's read does once a pad is pulled out; and
 * the game's access() to "/dev/input/jsN" asks after the FIFO, which goes when the pad is pulled
 * out, as the device node does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_PADS 8

struct pad {
    char path[4096];
    int axes;
    int buttons;
    int fd; /* the game's descriptor while it has the FIFO open, else -1 */
};

static struct pad pads[MAX_PADS];
static int pad_count = -1; /* -1 until the list is read */

static void read_pad_list(void) {
    if (pad_count >= 0) return;
    pad_count = 0;
    const char *list = getenv("STACKSWAP_STAND_IN_PADS");
    while (list && *list && pad_count < MAX_PADS) {
        const char *end = strchr(list, ';');
        size_t length = end ? (size_t)(end - list) : strlen(list);
        struct pad *pad = &pads[pad_count];
        int skipped = 0;
        if (sscanf(list, "%d,%d,%n", &pad->axes, &pad->buttons, &skipped) == 2 && skipped > 0 &&
            length - skipped < sizeof pad->path) {
            memcpy(pad->path, list + skipped, length - skipped);
            pad->path[length - skipped] = '\0';
            pad->fd = -1;
            pad_count++;
        }
        list = end ? end + 1 : NULL;
    }
}

/* The N of "/dev/input/jsN" or "/dev/jsN", or -1 for any other path. */
static int joystick_number(const char *path) {
    int number, used = 0;
    if ((sscanf(path, "/dev/input/js%d%n", &number, &used) == 1 ||
         sscanf(path, "/dev/js%d%n", &number, &used) == 1) &&
        path[used] == '\0' && number >= 0)
        return number;
    return -1;
}

static struct pad *pad_of(int fd) {
    for (int i = 0; fd >= 0 && i < pad_count; i++)
        if (pads[i].fd == fd) return &pads[i];
    return NULL;
}

int open(const char *path, int flags, ...) {
    static int (*real_open)(const char *, int, ...);
    if (!real_open) real_open = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    int number = joystick_number(path);
    if (number < 0) return real_open(path, flags, mode);
    read_pad_list();
    if (number >= pad_count) {
        errno = ENOENT;
        return -1;
    }
    int fd = real_open(pads[number].path, flags, mode);
    if (fd >= 0) pads[number].fd = fd;
    return fd;
}

int access(const char *path, int mode) {
    static int (*real_access)(const char *, int);
    if (!real_access) real_access = (int (*)(const char *, int))dlsym(RTLD_NEXT, "access");
    int number = joystick_number(path);
    if (number < 0) return real_access(path, mode);
    read_pad_list();
    if (number >= pad_count) {
        errno = ENOENT;
        return -1;
    }
    return real_access(pads[number].path, mode);
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*real_ioctl)(int, unsigned long, ...);
    if (!real_ioctl) real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    struct pad *pad = pad_of(fd);
    if (!pad) return real_ioctl(fd, request, argument);
    switch (request) {
    case JSIOCGVERSION: *(uint32_t *)argument = JS_VERSION; return 0;
    case JSIOCGAXES: *(uint8_t *)argument = (uint8_t)pad->axes; return 0;
    case JSIOCGBUTTONS: *(uint8_t *)argument = (uint8_t)pad->buttons; return 0;
    }
    if (_IOC_TYPE(request) == 'j' && _IOC_NR(request) == _IOC_NR(JSIOCGNAME(0))) {
        int written =
            snprintf((char *)argument, _IOC_SIZE(request), "Stand-in pad %d", (int)(pad - pads));
        return written < (int)_IOC_SIZE(request) ? written + 1 : (int)_IOC_SIZE(request);
    }
    errno = EINVAL;
    return -1;
}

ssize_t read(int fd, void *buffer, size_t count) {
    static ssize_t (*real_read)(int, void *, size_t);
    if (!real_read) real_read = (ssize_t(*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    ssize_t got = real_read(fd, buffer, count);
    if (got == 0 && count > 0 && pad_of(fd)) {
        errno = ENODEV;
        return -1;
    }
    return got;
}

int close(int fd) {
    static int (*real_close)(int);
    if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    struct pad *pad = pad_of(fd);
    if (pad) pad->fd = -1;
    return real_close(fd);
}
