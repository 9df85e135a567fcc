// Where there is no libwayland-client to load, it has nothing to say.
#include "control/window/wayland_log.h"

void keepWaylandMessages() {}

std::string lastWaylandMessage() {
    return {};
}
