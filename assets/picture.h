// 320 x 100 two-tone picture, colour indices 1 and 2 only, rows top to bottom.
#pragma once

#include <cstdint>

inline constexpr int PictureWidth = 320;
inline constexpr int PictureHeight = 100;

// One byte per pixel, the palette index. Generated at build time from assets/backdrop.png.
extern const uint8_t BackdropPicture[PictureWidth * PictureHeight];
