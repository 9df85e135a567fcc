// The intro in an SDL window, full screen by default (--window, --scaling), ending on the text
// screen of mode 03h as on DOS (--no-text-screen closes it at once).
#pragma once

#include <cstddef>

// Attaches the window to the emulated PC; it opens once the intro sets mode 13h. Returns
// false, after printing one line, when there is no display to open it on.
bool startWindow();

// Shows the text screen of mode 03h, with the console's bytes written through the window so
// far and then `bytes`, until a key, a click or the window's close button; then closes the
// window. In the intro's window, or where none is open (the intro ended without one, or a
// program without a console of its own has text to show), in one opened for it as the
// options say. The window front end calls it after the intro's shutdown, once the output
// files and the console are finished; it may be called again after that (SDL's video is
// started again for it). Returns at once, closing the window, with --no-text-screen, after a
// stop signal, with the display gone or when there is nothing to show; startWindow must have
// succeeded.
void showTextScreen(const char* bytes, size_t count);
