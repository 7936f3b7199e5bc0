// Prints every top-level window the X server maps, and every change of size
// of one that is mapped, for a given number of seconds: what a user could see
// appear on the screen. Usage: twinkle_x_watch SECONDS
//   map WINDOW WIDTHxHEIGHT     a window appeared
//   size WINDOW WIDTHxHEIGHT    a mapped window changed its size
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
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
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[1]));
    while (std::chrono::steady_clock::now() < end) {
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 20);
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
