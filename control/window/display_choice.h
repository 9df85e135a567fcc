// Which display the window goes to, chosen before SDL starts, where SDL_VIDEODRIVER does not
// name a driver: on X and Wayland systems the display the environment names; on Windows the
// desktop, always there.
#pragma once

#include <cstdlib>

// Points SDL at the system's display. Returns why there is none to point at, or nullptr.
const char* chooseDisplay();

// Whether the environment names something in `name` (set, and not empty).
inline bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
