// The text screen's font: the 256 characters of code page 437, the DOS console's, as 8 x 16
// glyphs. One byte a row from the top, the leftmost dot in the top bit, as the VGA's font
// memory holds them. Made at build time by tools/psf_to_cpp from Terminus Font
// (assets/terminus); a character the font lacks is an empty box.
#pragma once

#include <cstdint>

extern const uint8_t ConsoleFont[256][16];
