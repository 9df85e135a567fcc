#include "control/window/display_watch.h"

#include <X11/Xlib.h>

namespace {

void (*Lost)();

int connectionBroken(Display*) {
    Lost();
    return 0; // not reached
}

} // namespace

void watchDisplayConnection(void (*lost)()) {
    Lost = lost;
    XSetIOErrorHandler(connectionBroken);
}
