// Where the window system is not X, SDL itself reports a display that goes away.
#include "control/window/display_watch.h"

void watchDisplayConnection(void (*)()) {}
