#pragma once

#include <cstdint>

// The glyph bitmap: 15 rows of 320 bytes, laid out like a strip of the screen. Two bands of
// 40 cells, 8 x 8 pixels each: band 0 (rows 0-7) holds codes 30h-57h, band 1 (rows 8-14, its
// eighth row not stored) codes 58h-7Fh. A glyph fills the upper-left 7 x 7 of its cell; bytes
// are 0 (empty) or 6 (white).
inline constexpr int FontSheetWidth = 320;
inline constexpr int FontSheetRows = 15;
inline constexpr int FontSheetBytes = FontSheetWidth * FontSheetRows;
inline constexpr int FontBandOffset = 8 * FontSheetWidth; // where band 1 starts

extern const uint8_t (&FontSheet)[FontSheetBytes];
// FFh where FontSheet has a point, 00h elsewhere: lets a renderer blend a cell row at once.
extern const uint8_t (&FontMask)[FontSheetBytes];
