#pragma once

#include <cstdint>

// The glyph bitmap, one bit a point: 15 rows of 40 bytes, a strip of the screen 320 points
// wide, with points 8b to 8b + 7 of a row in its byte b, the leftmost in bit 7. Two bands of
// 40 cells, 8 x 8 points each: band 0 (rows 0-7) holds codes 30h-57h, band 1 (rows 8-14, its
// eighth row not stored) codes 58h-7Fh. A glyph fills the upper-left 7 x 7 of its cell, so a
// cell row is one byte, and its bit 0 is always clear.
inline constexpr int FontSheetWidth = 40; // bytes a row
inline constexpr int FontSheetRows = 15;
inline constexpr int FontSheetBytes = FontSheetWidth * FontSheetRows;
inline constexpr int FontBandOffset = 8 * FontSheetWidth; // where band 1 starts

// The colour of a glyph's points: white. The empty points are not drawn.
inline constexpr uint8_t FontPointColour = 6;

extern const uint8_t (&FontSheet)[FontSheetBytes];
