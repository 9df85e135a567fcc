// The Windows desktop. The window counts its size in the screen's own pixels, per monitor,
// so that Windows does not enlarge a blurred picture on a display scaled beyond 100 %.
#include "control/window/display_choice.h"

#include <SDL.h>

const char* chooseDisplay() {
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    return nullptr;
}
