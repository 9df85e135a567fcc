// Xlib ends the process with exit code 1 when the connection to the X server breaks (the
// server died, the network went). The window instead ends the intro through its usual
// shutdown: `lost` is called in place of Xlib's handler, and must not return.
#pragma once

void watchX11Connection(void (*lost)());
