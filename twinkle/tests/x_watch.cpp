// Prints every top-level window the X server maps, and every change of size
// of one that is mapped, until its standard input ends: what a user could see
// appear on the screen. Then a round trip to the server, so that every event
// the server made before the end is printed too, however late this process
// got to it on a busy machine. Usage: twinkle_x_watch
//   map WINDOW WIDTHxHEIGHT     a window appeared
//   size WINDOW WIDTHxHEIGHT    a mapped window changed its size
#include <X11/Xlib.h>
#include <poll.h>

#include <unistd.h>

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    std::set<Window> mapped;
    for (bool ending = false;;) {
        if (XPending(display) == 0) {
            if (ending) break;
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            poll(fds, 2, -1);
            char byte;
            if (fds[1].revents != 0 && read(STDIN_FILENO, &byte, 1) <= 0) {
                ending = true;
                XSync(display, False);
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect && event.xmap.event == root) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, event.xmap.window, &a) != 0) {
                mapped.insert(event.xmap.window);
                std::printf("map %lu %dx%d\n", event.xmap.window, a.width, a.height);
            }
        } else if (event.type == UnmapNotify) {
            mapped.erase(event.xunmap.window);
        } else if (event.type == ConfigureNotify && mapped.count(event.xconfigure.window) != 0) {
            std::printf("size %lu %dx%d\n", event.xconfigure.window, event.xconfigure.width,
                        event.xconfigure.height);
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
