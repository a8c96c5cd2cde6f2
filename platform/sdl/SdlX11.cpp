#include "platform/sdl/SdlX11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace SdlX11 {
namespace {

bool Handles(SDL_Window* window, ::Display*& display, ::Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

// One property of the root window as a list of 32-bit items (atoms or windows); empty when it is
// missing or of another type.
template <typename F>
void ForEachRootItem(::Display* display, const char* name, Atom type, F each) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && actual == type && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            each(items[i]);
    }
    if (data) XFree(data);
}

}  // namespace

bool OnX11(SDL_Window* window) {
    ::Display* display;
    ::Window xwindow;
    return Handles(window, display, xwindow);
}

bool FullScreenPossible(SDL_Window* window) {
    ::Display* display;
    ::Window xwindow;
    if (!Handles(window, display, xwindow)) return true;
    // A manager that follows the desktop conventions names its check window on the root window and
    // lists the states it keeps; without one nobody answers a request for full screen.
    bool managed = false;
    ForEachRootItem(display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [&](unsigned long w) { managed = w != 0; });
    if (!managed) return false;
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    bool listed = false;
    if (fullScreen != None)
        ForEachRootItem(display, "_NET_SUPPORTED", XA_ATOM, [&](unsigned long a) { listed |= a == fullScreen; });
    return listed;
}

bool ServerSize(SDL_Window* window, int& width, int& height) {
    ::Display* display;
    ::Window xwindow;
    if (!Handles(window, display, xwindow)) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, xwindow, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

bool FillBlack(SDL_Window* window) {
    ::Display* display;
    ::Window xwindow;
    if (!Handles(window, display, xwindow)) return false;
    XSetWindowBackground(display, xwindow, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, xwindow);
    XSetWindowBackgroundPixmap(display, xwindow, None);
    XFlush(display);
    return true;
}

bool MoveWindow(SDL_Window* window, int x, int y) {
    ::Display* display;
    ::Window xwindow;
    if (!Handles(window, display, xwindow)) return false;
    // A managed window is placed by its frame, as SDL places it.
    int top = 0, left = 0;
    SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr);
    XMoveWindow(display, xwindow, x - left, y - top);
    XFlush(display);
    return true;
}

void RestoreWindow(SDL_Window* window) {
    if (!window) return;
    SDL_RestoreWindow(window);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0) SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

}  // namespace SdlX11
