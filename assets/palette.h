#pragma once

#include <cstdint>

// 256 DAC entries of 6-bit red, green and blue. The water darkens a pixel by adding 2 to its
// index, so each picture colour has its under-water shade two entries further on:
//   1 light blue, 2 mid blue (the picture); 3, 4 the same under water; 6 white (the text).
extern const uint8_t PaletteTable[256 * 3];
