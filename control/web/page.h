// What the page does for the program: the functions of control/web/library.js, linked in by
// emscripten. The two that wait give the browser back its thread until they return.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// 13h shows the picture; 03h the 80 x 25 text screen, cleared, cursor at the top left.
void vornSetVideoMode(int mode);
// The size of the page's picture area in device pixels, as width << 16 | height.
int vornOutputSize();
// The display's refresh rate in pictures a second, or 0 while it is not known.
int vornRefreshRate();
// The picture fills the rectangle at x, y of width x height device pixels in that area, from
// a bitmap of bitmapWidth x bitmapHeight pixels, enlarged with nearest neighbour or, when
// `smooth`, with the browser's filtering. The bitmap is black until rows are shown.
void vornPlacePicture(int x, int y, int width, int height, int bitmapWidth, int bitmapHeight,
                      int smooth);
// Bitmap rows first to last from `rgba`, the whole bitmap as RGBA pixels.
void vornShowPicture(const uint8_t* rgba, int first, int last);
// A frame is on screen, drawn with the 768 bytes of the DAC at `dac`.
void vornFrameShown(const uint8_t* dac);
// Console bytes onto the text screen; error lines also go to the browser's console.
void vornWriteText(const char* bytes, size_t count, int isError);
// The next set-1 scan code the keyboard sent, or -1 when there is none.
int vornNextScanCode();
// Returns after `milliseconds` or a little later.
void vornSleepFor(double milliseconds);
// Returns 1 when Escape is pressed, or 0 when the picture area has changed its size and the
// frame should be drawn again; other keys are dropped meanwhile.
int vornWaitForEscape();
// The program has ended with `code`.
void vornEnd(int code);
}
