#include "tests/real/XServer.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/real/Processes.h"

namespace XServer {
namespace {

bool Handles(SDL_Window* window, ::Display*& display, ::Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

// The pixels of a window as the server holds them.
bool ReadWindow(::Display* display, ::Window xwindow, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, xwindow, &a)) return false;
    XImage* image = XGetImage(display, xwindow, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return false;
    width = a.width;
    height = a.height;
    pixels.resize(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return true;
}

// A window of another program that is gone answers with an error, which is no reason to end the
// test program.
int IgnoreError(::Display*, XErrorEvent*) {
    return 0;
}

::Display* Server() {
    static ::Display* display = [] {
        XSetErrorHandler(IgnoreError);
        return XOpenDisplay(nullptr);
    }();
    return display;
}

}  // namespace

bool Available(SDL_Window* window) {
    ::Display* display;
    ::Window xwindow;
    return Handles(window, display, xwindow);
}

unsigned long WindowId(SDL_Window* window) {
    ::Display* display;
    ::Window xwindow;
    return Handles(window, display, xwindow) ? xwindow : 0;
}

bool Read(SDL_Window* window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    ::Display* display;
    ::Window xwindow;
    if (!Handles(window, display, xwindow)) return false;
    XSync(display, False);  // everything drawn so far has reached the server
    return ReadWindow(display, xwindow, pixels, width, height);
}

bool Read(unsigned long id, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    ::Display* display = Server();
    return display && ReadWindow(display, id, pixels, width, height);
}

bool MarkMinimized(SDL_Window* window) {
    ::Display* display;
    ::Window xwindow;
    if (!Handles(window, display, xwindow)) return false;
    Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hidden), 1);
    XFlush(display);
    return true;
}

bool FakeFullScreenManager(bool on) {
    ::Display* display = Server();
    if (!display) return false;
    const ::Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    static ::Window checkWindow = 0;
    if (on) {
        if (!checkWindow) checkWindow = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        Atom states[2] = {XInternAtom(display, "_NET_WM_STATE", False),
                          XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)};
        XChangeProperty(display, root, check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&checkWindow), 1);
        XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states), 2);
    } else {
        XDeleteProperty(display, root, check);
        XDeleteProperty(display, root, supported);
    }
    XSync(display, False);
    return true;
}

bool WindowManagerRunning() {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // A manager is the one client that redirects the root window's children; asking for the same
    // fails while one runs. (The property a manager names its check window in outlives a manager
    // that was killed, so it does not tell.)
    static bool refused;
    refused = false;
    auto* previous = XSetErrorHandler([](::Display*, XErrorEvent* e) {
        if (e->error_code == BadAccess) refused = true;
        return 0;
    });
    const ::Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return refused;
}

std::string SetWindowManager(bool wanted, pid_t& manager) {
    if (!wanted) {
        // The last test's manager may still be leaving the server.
        if (Processes::Until([] { return !WindowManagerRunning(); }, [] { usleep(20000); }, 5000)) return "";
        return "a window manager runs on this display";
    }
    const bool up = Processes::Until(
        [&] {
            if (WindowManagerRunning()) return true;
            // A manager that starts while another is leaving ends at once: it is started again.
            if (manager <= 0 || waitpid(manager, nullptr, WNOHANG) == manager)
                manager = Processes::Start({"evilwm", "-fn", "fixed"});
            return false;
        },
        [] { usleep(20000); }, 10000);
    return up ? "" : "evilwm did not come up (tools/setup.sh installs it)";
}

void EndWindowManager(pid_t& manager) {
    if (manager <= 0) return;
    Processes::End(manager);
    manager = 0;
    Processes::Until([] { return !WindowManagerRunning(); }, [] { usleep(20000); }, 5000);
}

bool HasKeyboard(unsigned long window) {
    ::Display* display = Server();
    if (!display) return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window;
}

}  // namespace XServer
