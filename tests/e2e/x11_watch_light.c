// Watches one pixel of the X screen, as a patient's eye on the screen would, and tells each time
// a light comes and goes there: "on MS" or "off MS" on a line, MS on the monotonic clock. For
// tests that need to know what reached the screen, not what the page believes it drew.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The darkest of the pixel's three channels, 0-255.
static int lightness(Display* display, Window root, int x, int y) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == NULL) return -1;
    unsigned long pixel = XGetPixel(image, 0, 0);
    int channels[3] = {0, 0, 0};
    unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    for (int i = 0; i < 3; ++i) {
        unsigned long mask = masks[i];
        if (mask == 0) continue;
        int shift = 0;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        channels[i] = (int)(((pixel >> shift) & mask) * 255 / mask);
    }
    XDestroyImage(image);
    int least = channels[0];
    for (int i = 1; i < 3; ++i)
        if (channels[i] < least) least = channels[i];
    return least;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: x11_watch_light X Y THRESHOLD\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]), threshold = atoi(argv[3]);
    Window root = DefaultRootWindow(display);
    int on = 0;
    const struct timespec pause = {0, 2 * 1000 * 1000};
    for (;;) {
        int level = lightness(display, root, x, y);
        if (level < 0) return 1;
        int lit = level >= threshold;
        if (lit != on) {
            on = lit;
            if (printf("%s %.1f\n", on ? "on" : "off", now_ms()) < 0 || fflush(stdout) != 0) return 0;
        }
        nanosleep(&pause, NULL);
    }
}
