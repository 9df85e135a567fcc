#include "assets/palette.h"

// Entries the program never draws with are a loud magenta, so that a stray index would show.
#define STRAY 63, 0, 63
#define STRAY8 STRAY, STRAY, STRAY, STRAY, STRAY, STRAY, STRAY, STRAY
#define STRAY64 STRAY8, STRAY8, STRAY8, STRAY8, STRAY8, STRAY8, STRAY8, STRAY8

// clang-format off
const uint8_t PaletteTable[256 * 3] = {
     0,  0,  0, // 0 black: the font's empty points, never drawn
    23, 27, 41, // 1 picture, light blue
    14, 21, 32, // 2 picture, mid blue
     9, 17, 26, // 3 light blue under water
     0, 11, 20, // 4 mid blue under water
    63, 63, 63, // 5 white
    63, 63, 63, // 6 white: the text
    63, 63, 63, // 7 white
    63, 63, 63, // 8 white
    STRAY, STRAY, STRAY, STRAY, STRAY, STRAY, STRAY, // 9 to 15
    STRAY8, STRAY8, STRAY8, STRAY8, STRAY8, STRAY8,  // 16 to 63
    STRAY64, STRAY64, STRAY64,                       // 64 to 255
};
// clang-format on

#undef STRAY64
#undef STRAY8
#undef STRAY
