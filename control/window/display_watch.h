// A display connection that breaks (the X server died, the network went) would end the process
// in the window system's library: with X, Xlib's handler exits with code 1. The window instead
// ends the intro through its usual shutdown: `lost` is called in place of that handler, and
// must not return.
#pragma once

// Watches the connection SDL made to the display, when SDL's video driver is X11.
void watchDisplayConnection(void (*lost)());
