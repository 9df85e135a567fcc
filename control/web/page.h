// What the page does for the program: the functions of control/web/library.js, linked in by
// emscripten. The two that wait give the browser back its thread until they return.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// 13h shows the picture; 03h the 80 x 25 text screen, cleared, cursor at the top left.
void vornSetVideoMode(int mode);
// A frame as 320 x 200 RGBA pixels, and the 768 bytes of the DAC it was drawn with.
void vornShowFrame(const uint8_t* rgba, const uint8_t* dac);
// Console bytes onto the text screen; error lines also go to the browser's console.
void vornWriteText(const char* bytes, size_t count, int isError);
// The next set-1 scan code the keyboard sent, or -1 when there is none.
int vornNextScanCode();
// Returns after `milliseconds` or a little later.
void vornSleepFor(double milliseconds);
// Returns when Escape is pressed; other keys are dropped meanwhile.
void vornWaitForEscape();
// The program has ended with `code`.
void vornEnd(int code);
}
