// Where the window system is not X: whether a window is covered is not known, and it never
// counts as covered.
#include "control/window/window_cover.h"

void watchWindowCover(SDL_Window*) {}

bool windowCoverEvent(const SDL_Event&, bool&) {
    return false;
}
