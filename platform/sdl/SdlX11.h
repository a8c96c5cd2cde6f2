// Where SDL's own view of a window on an X server can be wrong, and what the display and the main
// window do about it: SDL takes a window for full screen as soon as it has asked for it, whether or
// not a window manager ever grants it, and may map a minimised window again without counting it
// shown. Kept apart because the X headers define names (Display, Window) that clash with the
// engine's. Off an X server every answer defers to SDL.
#pragma once

#include <SDL.h>

namespace SdlX11 {

// Whether the window lives on an X server.
bool OnX11(SDL_Window* window);
// Whether anything on the desktop can put a window in full screen: on an X server, a window manager
// that names the full-screen state among those it supports; elsewhere, true.
bool FullScreenPossible(SDL_Window* window);
// The size the X server gives the window now; false off an X server or when it cannot be read.
bool ServerSize(SDL_Window* window, int& width, int& height);
// Paints the window black through the X server itself, leaving its background as SDL set it
// (none, so that exposures keep what was drawn); false off an X server.
bool FillBlack(SDL_Window* window);
// Moves the window on an X server without waiting for the move to be acted on (SDL waits up to a
// tenth of a second for a window manager after a move); SDL learns the new place from the server's
// notice. False off an X server.
bool MoveWindow(SDL_Window* window, int x, int y);
// Brings a minimised window back and raises it; a window SDL still counts hidden afterwards is
// shown, which also ends its minimised state.
void RestoreWindow(SDL_Window* window);

}  // namespace SdlX11
