/*
 * Shows or hides the window's button on an X taskbar and restores it from minimised.
 * SetTaskbarButton sends the window manager a _NET_WM_STATE request; off an X server it does
 * nothing.
 */
#include "platform/sdl/SdlTaskbar.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/sdl/SdlX11.h"

bool TSdlTaskbarWindow::Iconic() {
    return Window && (SDL_GetWindowFlags(Window) & SDL_WINDOW_MINIMIZED) != 0;
}

void TSdlTaskbarWindow::SetTaskbarButton(bool shown) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!Window || !SDL_GetWindowWMInfo(Window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    const ::Window window = info.info.x11.window;
    // The state change goes to the window manager, which keeps the window's state property.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // 0 drops the skip-taskbar state, so the button shows; 1 adds it, hiding the button.
    event.xclient.data.l[0] = shown ? 0 : 1;  // remove, add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // asked by an application
    // Sent to the root window with these masks so the window manager receives it; XFlush sends it
    // without waiting.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

void TSdlTaskbarWindow::Restore() {
    SdlX11::RestoreWindow(Window);
}
