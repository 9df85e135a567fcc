// X or Wayland, as DISPLAY and WAYLAND_DISPLAY name them. With only an X display, X alone is
// tried: no other driver's complaints on the console. SDL's drivers that show nothing
// (offscreen, dummy) would answer when neither is named: that counts as no display.
#include "control/window/display_choice.h"

#include <SDL.h>
#include <cstdlib>

const char* chooseDisplay() {
    const bool x11 = environmentSet("DISPLAY");
    const bool wayland = environmentSet("WAYLAND_DISPLAY");
    // (Over an SDL_VIDEODRIVER that is set but empty, which SDL would read as "any driver".)
    if (!wayland) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    if (!x11 && !wayland) return "DISPLAY and WAYLAND_DISPLAY are not set";
    return nullptr;
}
