// The text screen the window ends on, as the VGA shows mode 03h: the console's bytes laid
// out by the BIOS teletype (control/picture/text_screen.h), light grey on black, the cursor
// blinking after the last character. window_picture.cpp scales it as it scaled the frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/picture/picture.h"

// Clears it as the switch to mode 03h does: blank, the cursor in the top left corner. The
// cursor's blink starts with the next drawing, shown for its first 16 retraces.
void clearWindowText();

// The console's bytes, written on it.
void writeWindowText(const char* bytes, size_t count);

// Whether any byte has been written on it since it was cleared.
bool windowTextWritten();

// Draws what changed since the last call at time `now` (nanoseconds on the real-time clock):
// the bytes written, the cursor turned on or off; window_picture.cpp draws all of it again
// after the frame, a resize or an exposure. Returns the time the cursor turns on or off next.
int64_t drawWindowText(int64_t now);

// F12: the text screen as on screen, cursor and all, saved as a PNG (window_screenshots.h):
// 720 x 400 pixels, each `shape.scale` times as large, 720 x 540 with `shape.aspect`.
void saveWindowText(PictureShape shape);
