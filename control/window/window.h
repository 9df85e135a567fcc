// The intro in an SDL window, full screen by default (--window, --scaling).
#pragma once

// Attaches the window to the emulated PC; it opens once the intro sets mode 13h. Returns
// false, after printing one line, when there is no display to open it on.
bool startWindow();
