// Whether the window is wholly covered by others. X tells a window that asks for it
// (VisibilityNotify); SDL does not pass it on. Where it cannot be known (other video drivers,
// or a compositor that keeps every window drawn), a window never counts as covered.
#pragma once

#include <SDL.h>

// Asks to be told; again whenever SDL may have made a new native window.
void watchWindowCover(SDL_Window* window);

// True when `event` tells whether the window is wholly covered; `covered` then says so.
bool windowCoverEvent(const SDL_Event& event, bool& covered);
