/* A pointer for the window tests on a headless wlroots compositor: one virtual pointer on
 * the seat for the whole run, moved and clicked as the lines on standard input say.
 *
 * usage: wayland-virtual-pointer WIDTH HEIGHT   (the size of the output layout)
 *   move X Y          the pointer to X, Y of the layout
 *   click [right]     a press and a release of the left (or right) button where it is
 * Each line is answered with "ok" once the compositor has handled it, or "error: ...".
 * "ready" comes first, once the pointer is on the seat. */
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

struct globals {
    struct wl_seat *seat;
    struct zwlr_virtual_pointer_manager_v1 *manager;
};

static void add_global(void *data, struct wl_registry *registry, uint32_t name,
                       const char *interface, uint32_t version) {
    struct globals *globals = data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager =
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void remove_global(void *data, struct wl_registry *registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {add_global, remove_global};

/* Event times in milliseconds, as the input devices of the compositor give them. */
static uint32_t now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

static int fail(const char *what) {
    fprintf(stderr, "wayland-virtual-pointer: %s\n", what);
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 3)
        return fail("usage: wayland-virtual-pointer WIDTH HEIGHT");
    const unsigned long width = strtoul(argv[1], NULL, 10);
    const unsigned long height = strtoul(argv[2], NULL, 10);
    if (width == 0 || height == 0)
        return fail("the layout's width and height must be positive");

    struct wl_display *display = wl_display_connect(NULL);
    if (!display)
        return fail("no Wayland display (WAYLAND_DISPLAY, XDG_RUNTIME_DIR)");
    struct globals globals = {NULL, NULL};
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager)
        return fail("the compositor offers no zwlr_virtual_pointer_manager_v1");
    struct zwlr_virtual_pointer_v1 *pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    if (wl_display_roundtrip(display) < 0)
        return fail("the compositor refused the pointer");
    printf("ready\n");
    fflush(stdout);

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        unsigned int x, y;
        char which[16] = "left";
        if (sscanf(line, "move %u %u", &x, &y) == 2 && x <= width && y <= height) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, (uint32_t)width,
                                                    (uint32_t)height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (strncmp(line, "click", 5) == 0 &&
                   (sscanf(line, "click %15s", which) < 1 || strcmp(which, "left") == 0 ||
                    strcmp(which, "right") == 0)) {
            const uint32_t button = strcmp(which, "right") == 0 ? BTN_RIGHT : BTN_LEFT;
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), button,
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), button,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            printf("error: not understood: %s", line);
            fflush(stdout);
            continue;
        }
        /* Answered once the compositor has taken the events, so what follows comes after. */
        if (wl_display_roundtrip(display) < 0)
            return fail("the connection to the compositor broke");
        printf("ok\n");
        fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    wl_display_disconnect(display);
    return 0;
}
