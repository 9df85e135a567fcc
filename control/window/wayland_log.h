// libwayland-client prints its complaints on standard error itself: "error: XDG_RUNTIME_DIR
// is invalid or not set in the environment." when SDL looks for a Wayland compositor and
// there is none to reach. They are kept here instead, so that the one line the program prints
// about the display can say what Wayland said.
#pragma once

#include <string>

// From now on libwayland-client's messages are kept, not printed, where the library is
// there at all. Call before SDL_Init.
void keepWaylandMessages();

// The last message libwayland-client gave, without its "error: " and its line end; empty if
// there was none.
std::string lastWaylandMessage();
