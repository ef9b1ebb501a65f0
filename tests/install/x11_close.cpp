// Test tool for the X display of a test (DISPLAY):
//   x11_close TITLE SECONDS
//     waits for a mapped top-level window with the given title and asks it to close, as a
//     window manager does when its close button is pressed (WM_DELETE_WINDOW). Exit status 0
//     when the request was sent; 1 when no such window was shown in time, after saying on
//     standard error which windows the display showed instead.
//   x11_close --list
//     writes the windows that the display shows, one a line: title, size and place. Exit
//     status 1 when the display cannot be opened.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A top-level window that the display shows.
struct TShownWindow {
    Window Id = 0;
    std::string Title; // empty for a window without one
    XWindowAttributes Attributes{};
};

std::string TitleOf(Display* display, Window window) {
    XTextProperty name{};
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr)
        return {};
    std::string title(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return title;
}

std::vector<TShownWindow> ShownWindows(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<TShownWindow> shown;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned i = 0; i < count; ++i) {
        TShownWindow window{children[i], {}, {}};
        if (XGetWindowAttributes(display, window.Id, &window.Attributes) != 0 &&
            window.Attributes.map_state == IsViewable) {
            window.Title = TitleOf(display, window.Id);
            shown.push_back(window);
        }
    }
    if (children)
        XFree(children);
    return shown;
}

Window FindWindow(Display* display, const std::string& title) {
    for (const TShownWindow& window : ShownWindows(display))
        if (window.Title == title)
            return window.Id;
    return 0;
}

// The shown windows, one a line, each line begun with the prefix.
std::string Listing(Display* display, const std::string& prefix) {
    std::string text;
    for (const TShownWindow& w : ShownWindows(display)) {
        char place[80];
        std::snprintf(place, sizeof place, " %dx%d at %d,%d", w.Attributes.width,
                      w.Attributes.height, w.Attributes.x, w.Attributes.y);
        text += prefix + (w.Title.empty() ? "(no title)" : "\"" + w.Title + "\"") + place + "\n";
    }
    return text.empty() ? prefix + "(no window)\n" : text;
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

std::string DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "(DISPLAY unset)";
}

int List() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_close: cannot open the display %s\n", DisplayName().c_str());
        return 1;
    }
    std::fputs(Listing(display, "").c_str(), stdout);
    XCloseDisplay(display);
    return 0;
}

int Close(const std::string& title, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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
    if (display == nullptr) {
        std::fprintf(stderr, "x11_close: the display %s could not be opened in %d s\n",
                     DisplayName().c_str(), seconds);
        return 1;
    }
    std::fprintf(stderr, "x11_close: no window \"%s\" was shown in %d s; the display shows:\n%s",
                 title.c_str(), seconds, Listing(display, "  ").c_str());
    XCloseDisplay(display);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
        return List();
    if (argc == 3 && std::atoi(argv[2]) > 0)
        return Close(argv[1], std::atoi(argv[2]));
    std::fprintf(stderr, "Usage: x11_close TITLE SECONDS\n       x11_close --list\n");
    return 2;
}
