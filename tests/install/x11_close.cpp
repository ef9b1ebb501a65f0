// Test tool: waits for a mapped top-level window with the given title on the X display and
// asks it to close, as a window manager does when its close button is pressed
// (WM_DELETE_WINDOW).
//   x11_close TITLE SECONDS
// Exit status 0 when the request was sent, 1 when no such window was shown in time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool HasTitle(Display* display, Window window, const std::string& title) {
    XTextProperty name{};
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr)
        return false;
    const bool same = std::string(reinterpret_cast<const char*>(name.value), name.nitems) == title;
    XFree(name.value);
    XWindowAttributes attributes{};
    return same && XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

Window FindWindow(Display* display, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
        if (HasTitle(display, children[i], title))
            found = children[i];
    if (children)
        XFree(children);
    return found;
}

void AskToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: x11_close TITLE SECONDS\n");
        return 2;
    }
    const std::string title = argv[1];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    Display* display = nullptr;
    while (std::chrono::steady_clock::now() < until) {
        if (display == nullptr)
            display = XOpenDisplay(nullptr);
        if (display != nullptr)
            if (const Window window = FindWindow(display, title)) {
                // Let the window finish its first pass before it is closed.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                AskToClose(display, window);
                XCloseDisplay(display);
                return 0;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "x11_close: no window \"%s\" was shown\n", title.c_str());
    return 1;
}
